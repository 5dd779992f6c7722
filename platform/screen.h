// The 80 x 25 text screen: a buffer of code-page-437 cells with framed
// windows on it, as DOS video memory was. What is drawn where is the
// Display's business; the logic only sees cells.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;  // background << 4 | foreground
  bool operator==(const Cell&) const = default;
};

// Receives the buffer after changes. The real one draws with ncursesw.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Update(const std::vector<Cell>& cells, bool cursor_visible, int cursor_x,
                      int cursor_y) = 0;
  // Output of some child program may have covered the terminal: redraw all.
  virtual void Invalidate() {}
  // The last window closed: give the terminal back to plain output.
  virtual void Suspend() {}
};

enum class FrameStyle { kDouble, kSingle };

struct WindowSpec {
  std::string name;           // as the code calls it, for ZELM_SCREEN_LOG
  int left, top, right, bottom;  // frame corners, screen columns and rows
  uint8_t text_foreground, text_background;
  uint8_t frame_foreground, frame_background;
  FrameStyle frame = FrameStyle::kDouble;
};

using WindowId = int;

class Screen {
 public:
  // `display` may be null (headless). ZELM_SCREEN_LOG / ZELM_SCREEN_DUMP
  // file names come in from the caller (empty = off).
  Screen(Display* display, std::string screen_log_path, std::string screen_dump_path);
  ~Screen();

  // Opens, draws frame and blank inside, makes it current; cursor hidden, no wrap.
  WindowId Open(const WindowSpec& spec);
  // Puts back what the window covered. The previously current window becomes current.
  void Close(WindowId window);
  void MakeCurrent(WindowId window);
  WindowId Current() const;
  bool AnyWindowOpen() const;

  // Title centred in the top frame line.
  void SetTitle(WindowId window, std::string_view title);

  // At the current window's cursor; text past the right edge is dropped.
  void Write(std::string_view text);
  void WriteCharacter(uint8_t character);  // NUL writes nothing
  // Cursor to the start of the next line; on the last line the text scrolls.
  void LineEnd();
  void WriteNumber(uint32_t value);
  // Into the window's cells at frame-relative (column, line) -- 0 is the
  // frame, 1 the first cell inside -- without moving the cursor, in the
  // window's current colours.
  void WriteAt(int column, int line, std::string_view text);
  void SetTextColour(uint8_t foreground);
  // Frame-relative position as in WriteAt; the frame lines are allowed.
  void PlaceCursor(int column, int line);
  int CursorColumn() const;
  int CursorLine() const;
  void ShowCursor();
  void HideCursor();
  void Clear();  // the current window's inside, cursor to 1,1

  // A child may have written over the terminal.
  void Invalidate();

  const Cell& At(int x, int y) const;
  // 25 lines of 80 characters, converted to UTF-8, each ended by "\n".
  std::string Snapshot() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Code page 437 to UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);
std::u32string Cp437ToUnicode(std::string_view bytes);

}  // namespace zelm
