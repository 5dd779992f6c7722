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

// Receives the buffer after changes. The real one draws with ncursesw and
// sends only the cells that differ from what it drew last.
class Display {
 public:
  virtual ~Display() = default;
  // `cells` holds kScreenRows rows of kScreenColumns cells. An Update after
  // Suspend takes the terminal again.
  virtual void Update(const std::vector<Cell>& cells, bool cursor_visible, int cursor_x,
                      int cursor_y) = 0;
  // Output of some child program may have covered the terminal: redraw all.
  virtual void Invalidate() {}
  // The last window closed: give the terminal back to plain output.
  virtual void Suspend() {}
};

enum class FrameStyle { kDouble, kSingle };

struct WindowSpec {
  std::string name;              // as the code calls it, for ZELM_SCREEN_LOG
  int left, top, right, bottom;  // frame corners, screen columns and rows
  uint8_t text_foreground, text_background;
  uint8_t frame_foreground, frame_background;
  FrameStyle frame = FrameStyle::kDouble;
  // Text written at the cursor is cut where the text area ends (the
  // tester's windows); with this set it may still cover the right frame
  // column before it is cut (the editor's windows, whose widest values end
  // on the frame).
  bool text_covers_right_frame = false;
};

using WindowId = int;
inline constexpr WindowId kNoWindow = -1;

// Positions inside a window count from its frame: column 0 and line 0 are
// the left and top frame lines, 1 the first cell inside. The windows are
// stacked; the current one is the front one. Writing to a window whose id is
// not open, or with no window open, does nothing.
//
// ZELM_SCREEN_LOG gets one line per finished window line: "Name: text" with
// the text as written (before clipping). A line is finished by LineEnd
// (even an empty one), and, when text is pending, by PlaceCursor, Clear and
// Close. Each WriteAt text is a line of its own; titles are not logged.
class Screen {
 public:
  // `display` may be null (headless). ZELM_SCREEN_LOG / ZELM_SCREEN_DUMP
  // file names come in from the caller (empty = off).
  Screen(Display* display, std::string screen_log_path, std::string screen_dump_path);
  ~Screen();

  // Opens, draws frame and blank inside, makes it current; cursor hidden, no wrap.
  WindowId Open(const WindowSpec& layout);
  // Puts back what the window covered. The previously current window becomes current.
  void Close(WindowId window);
  void MakeCurrent(WindowId window);
  WindowId Current() const;
  bool AnyWindowOpen() const;

  // Title centred in the top frame line, in the frame colours: it starts at
  // frame column (width - length) / 2, width counting both frame columns;
  // a title wider than the inside is cut to it. A new title replaces the old.
  void SetTitle(WindowId window, std::string_view title);

  // At the current window's cursor, which advances; text past the right edge
  // is dropped (see text_covers_right_frame). Stops at a NUL, as a DOS text
  // does. Never wraps.
  void Write(std::string_view text);
  void WriteCharacter(uint8_t character);  // as Write; NUL writes nothing
  // Cursor to the start of the next line; on the last line the text scrolls.
  void LineEnd();
  void WriteNumber(uint32_t value);  // decimal, no leading blanks
  // Into the window's cells at frame-relative (column, line) -- 0 is the
  // frame, 1 the first cell inside -- without moving the cursor, in the
  // window's current colours; cut at the window's right frame column.
  void WriteAt(int column, int line, std::string_view text);
  void SetTextColour(uint8_t foreground);
  // Frame-relative position as in WriteAt; the frame lines are allowed. A
  // position outside the window is ignored.
  void PlaceCursor(int column, int line);
  int CursorColumn() const;
  int CursorLine() const;
  void ShowCursor();
  void HideCursor();
  void Clear();  // the current window's inside, in its colours; cursor to 1,1

  // A child may have written over the terminal.
  void Invalidate();
  // Whether the buffer is drawn anywhere (false: headless).
  bool Drawn() const;

  const Cell& At(int x, int y) const;
  // 25 lines of 80 characters, converted to UTF-8, each ended by "\n".
  std::string Snapshot() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Code page 437 to UTF-8 as the screen shows it: control bytes become their
// glyphs (01h a smiley, 0Dh a note), NUL a blank. For streams of text, where
// CR and LF must stay themselves, see Cp437TextToUtf8 in platform/cp437.h.
std::string Cp437ToUtf8(std::string_view bytes);
std::u32string Cp437ToUnicode(std::string_view bytes);

}  // namespace zelm
