/*
 * Keeps a stack of framed windows, each with its own row-major cell buffer, and rebuilds the 80 x
 * 25 screen from them after most changes. Compose copies the blank desktop and paints the windows
 * back to front, clipped to the screen, so the last window in the vector shows on top and is the
 * current one. Render passes that buffer and the current window's cursor to the Display, or only
 * composes when headless. Text written at the cursor also collects per window as a pending line
 * for the screen log. The flag set by Touch gates the dump file, which Close rewrites before
 * removing a window.
 */
#include "platform/screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "platform/cp437.h"

namespace zelm {
namespace {

constexpr size_t kCellCount = static_cast<size_t>(kScreenColumns) * kScreenRows;

// Top-left, top, top-right, left, right, bottom-left, bottom, bottom-right.
constexpr std::array<uint8_t, 8> kDoubleFrame = {0xC9, 0xCD, 0xBB, 0xBA,
                                                 0xBA, 0xC8, 0xCD, 0xBC};
constexpr std::array<uint8_t, 8> kSingleFrame = {0xDA, 0xC4, 0xBF, 0xB3,
                                                 0xB3, 0xC0, 0xC4, 0xD9};

// Background in the high nibble, foreground in the low: foreground 14 on background 1 gives 0x1E.
uint8_t Attribute(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>((background & 0x0F) << 4 | (foreground & 0x0F));
}

// Up to the first NUL: a DOS text ends there.
std::string_view UpToNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Opens, appends, closes: a killed program still leaves whole lines.
void AppendToFile(const std::string& path, const std::string& text) {
  // A log that cannot be opened simply loses the line.
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// Written under a temporary name and renamed, so a reader never sees half.
void ReplaceFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    // When the temporary cannot be opened, the target is written in place, without the rename
    // step.
    file = std::fopen(path.c_str(), "wb");  // a directory we may not write in
    if (file == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the expression so that it runs even after a short write; with ok first,
  // && would skip it.
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0)
    std::remove(temporary.c_str());
}

// A newline after every 80th cell, so the 2,000 screen cells give 25 lines.
std::string ScreenText(const std::vector<Cell>& cells) {
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) {
    AppendUtf8(Cp437Glyph(cells[i].character), text);
    if ((i + 1) % kScreenColumns == 0) text += '\n';
  }
  return text;
}

struct Window {
  WindowId id = kNoWindow;
  WindowSpec layout;
  int width = 0, height = 0;  // frame included
  std::vector<Cell> cells;    // the window's own cells, row by row
  // Starts on the first cell inside the frame.
  int cursor_column = 1, cursor_line = 1;
  bool cursor_visible = false;
  uint8_t text_attribute = 0x07;
  uint8_t frame_attribute = 0x07;
  std::string pending;  // the current line as written, for the screen log
  bool has_pending = false;

  bool Contains(int column, int line) const {
    return column >= 0 && column < width && line >= 0 && line < height;
  }
  Cell& CellAt(int column, int line) {
    return cells[static_cast<size_t>(line) * static_cast<size_t>(width) +
                 static_cast<size_t>(column)];
  }
  int LastTextColumn() const { return width - 2; }
  int LastTextLine() const { return height - 2; }
};

// Every frame cell is guarded by Contains, so windows too small for a frame stay in bounds. The
// corners are drawn last and override the edge glyphs.
void DrawFrame(Window& w) {
  const auto& glyphs =
      w.layout.frame == FrameStyle::kDouble ? kDoubleFrame : kSingleFrame;
  Cell blank{' ', w.text_attribute};
  std::fill(w.cells.begin(), w.cells.end(), blank);
  auto frame = [&w](int column, int line, uint8_t glyph) {
    if (w.Contains(column, line)) w.CellAt(column, line) = Cell{glyph, w.frame_attribute};
  };
  int right = w.width - 1, bottom = w.height - 1;
  for (int column = 1; column < right; ++column) {
    frame(column, 0, glyphs[1]);
    frame(column, bottom, glyphs[6]);
  }
  for (int line = 1; line < bottom; ++line) {
    frame(0, line, glyphs[3]);
    frame(right, line, glyphs[4]);
  }
  frame(0, 0, glyphs[0]);
  frame(right, 0, glyphs[2]);
  frame(0, bottom, glyphs[5]);
  frame(right, bottom, glyphs[7]);
}

}  // namespace

struct Screen::Impl {
  Display* display = nullptr;
  std::string log_path;
  std::string dump_path;
  // The window on top is drawn last by Compose.
  std::vector<std::unique_ptr<Window>> windows;  // back to front; the front is current
  // Stays all default cells; Compose starts every screen from it, which is what a closed window
  // leaves behind.
  std::vector<Cell> desktop = std::vector<Cell>(kCellCount);
  std::vector<Cell> screen = std::vector<Cell>(kCellCount);
  WindowId next_id = 0;
  bool changed_since_dump = false;

  Window* Find(WindowId id) {
    for (auto& w : windows)
      if (w->id == id) return w.get();
    return nullptr;
  }
  Window* Front() { return windows.empty() ? nullptr : windows.back().get(); }
  const Window* Front() const { return windows.empty() ? nullptr : windows.back().get(); }

  void Log(const Window& w, std::string_view text) {
    if (log_path.empty()) return;
    std::string line = w.layout.name;
    line += ": ";
    line += Cp437ToUtf8(text);
    line += '\n';
    AppendToFile(log_path, line);
  }

  // LineEnd passes true, so an empty line is still logged. PlaceCursor, Clear and Close pass false
  // and log only when text is pending.
  void FinishLine(Window& w, bool even_empty) {
    if (w.has_pending || even_empty) Log(w, w.pending);
    w.pending.clear();
    w.has_pending = false;
  }

  void Touch() { changed_since_dump = true; }

  void Compose() {
    screen = desktop;
    for (const auto& w : windows) {
      for (int line = 0; line < w->height; ++line) {
        int y = w->layout.top + line;
        if (y < 0 || y >= kScreenRows) continue;
        for (int column = 0; column < w->width; ++column) {
          int x = w->layout.left + column;
          if (x < 0 || x >= kScreenColumns) continue;
          screen[static_cast<size_t>(y * kScreenColumns + x)] =
              w->cells[static_cast<size_t>(line * w->width + column)];
        }
      }
    }
  }

  // Rebuilds the screen from the stack of windows and hands it on.
  void Render() {
    Compose();
    // Headless: screen is still composed, for At and Snapshot.
    if (display == nullptr) return;
    const Window* w = Front();
    if (w == nullptr) {
      // With no window left the terminal is handed back instead of updated.
      display->Suspend();
      return;
    }
    // The cursor may sit one past the right edge after writing; the clamp keeps the drawn cursor
    // on the window's last column.
    int x = w->layout.left + std::clamp(w->cursor_column, 0, w->width - 1);
    int y = w->layout.top + std::clamp(w->cursor_line, 0, w->height - 1);
    bool on_screen = x >= 0 && x < kScreenColumns && y >= 0 && y < kScreenRows;
    display->Update(screen, w->cursor_visible && on_screen, x, y);
  }

  void Dump() {
    if (dump_path.empty() || !changed_since_dump) return;
    changed_since_dump = false;
    ReplaceFile(dump_path, ScreenText(screen));
  }

  void PutAtCursor(Window& w, uint8_t character) {
    // For a window 10 wide, last is 8, or 9 when text may cover the right frame. Writing 12
    // characters from column 1 fills columns 1 to 8 and leaves the cursor at 10, where the
    // remaining characters are dropped.
    int last = w.layout.text_covers_right_frame ? w.width - 1 : w.LastTextColumn();
    if (w.cursor_column >= 0 && w.cursor_column <= last &&
        w.Contains(w.cursor_column, w.cursor_line))
      w.CellAt(w.cursor_column, w.cursor_line) = Cell{character, w.text_attribute};
    if (w.cursor_column < w.width) ++w.cursor_column;  // stays just past the edge
  }

  void ScrollText(Window& w) {
    for (int line = 1; line < w.LastTextLine(); ++line)
      for (int column = 1; column <= w.LastTextColumn(); ++column)
        w.CellAt(column, line) = w.CellAt(column, line + 1);
    for (int column = 1; column <= w.LastTextColumn(); ++column)
      w.CellAt(column, w.LastTextLine()) = Cell{' ', w.text_attribute};
  }
};

Screen::Screen(Display* display, std::string screen_log_path,
               std::string screen_dump_path)
    : impl_(std::make_unique<Impl>()) {
  impl_->display = display;
  impl_->log_path = std::move(screen_log_path);
  impl_->dump_path = std::move(screen_dump_path);
  impl_->Compose();
}

Screen::~Screen() = default;

WindowId Screen::Open(const WindowSpec& layout) {
  auto w = std::make_unique<Window>();
  w->id = impl_->next_id++;
  w->layout = layout;
  // Corners are inclusive: left 10 and right 29 give width 20. Reversed corners give an empty
  // window.
  w->width = std::max(0, layout.right - layout.left + 1);
  w->height = std::max(0, layout.bottom - layout.top + 1);
  w->cells.resize(static_cast<size_t>(w->width) * static_cast<size_t>(w->height));
  w->text_attribute = Attribute(layout.text_foreground, layout.text_background);
  w->frame_attribute = Attribute(layout.frame_foreground, layout.frame_background);
  DrawFrame(*w);
  WindowId id = w->id;
  impl_->windows.push_back(std::move(w));
  impl_->Touch();
  impl_->Render();
  return id;
}

void Screen::Close(WindowId window) {
  Window* w = impl_->Find(window);
  if (w == nullptr) return;
  impl_->FinishLine(*w, false);
  // Dumps before the window is removed, so the file still shows it on screen.
  impl_->Dump();
  std::erase_if(impl_->windows,
                [window](const auto& open) { return open->id == window; });
  impl_->Render();
}

void Screen::MakeCurrent(WindowId window) {
  auto& windows = impl_->windows;
  auto it = std::find_if(windows.begin(), windows.end(),
                         [window](const auto& open) { return open->id == window; });
  if (it == windows.end()) return;
  // rotate moves only the chosen window to the end and keeps the order of the others.
  std::rotate(it, it + 1, windows.end());  // to the front
  impl_->Render();
}

WindowId Screen::Current() const {
  const Window* w = impl_->Front();
  return w == nullptr ? kNoWindow : w->id;
}

bool Screen::AnyWindowOpen() const { return !impl_->windows.empty(); }

void Screen::SetTitle(WindowId window, std::string_view title) {
  Window* w = impl_->Find(window);
  if (w == nullptr || w->height == 0) return;
  const auto& glyphs =
      w->layout.frame == FrameStyle::kDouble ? kDoubleFrame : kSingleFrame;
  // Restores the plain top edge first, so a shorter new title leaves nothing of the old one; the
  // corners are kept.
  for (int column = 1; column < w->width - 1; ++column)
    w->CellAt(column, 0) = Cell{glyphs[1], w->frame_attribute};
  title = UpToNul(title).substr(0, static_cast<size_t>(std::max(0, w->width - 2)));
  // Width 20 with the title "Menu" starts at column 8 and covers columns 8 to 11.
  int start = (w->width - static_cast<int>(title.size())) / 2;
  for (size_t i = 0; i < title.size(); ++i)
    w->CellAt(start + static_cast<int>(i), 0) =
        Cell{static_cast<uint8_t>(title[i]), w->frame_attribute};
  impl_->Touch();
  impl_->Render();
}

void Screen::Write(std::string_view text) {
  Window* w = impl_->Front();
  if (w == nullptr) return;
  text = UpToNul(text);
  for (char ch : text) impl_->PutAtCursor(*w, static_cast<uint8_t>(ch));
  // The log receives the text as written, including the characters clipped from the cells.
  w->pending += text;
  w->has_pending = w->has_pending || !text.empty();
  impl_->Touch();
  impl_->Render();
}

void Screen::WriteCharacter(uint8_t character) {
  // A NUL would end the text at once in Write, so nothing would be written anyway.
  if (character == 0) return;
  char ch = static_cast<char>(character);
  Write(std::string_view(&ch, 1));
}

void Screen::LineEnd() {
  Window* w = impl_->Front();
  if (w == nullptr) return;
  impl_->FinishLine(*w, true);
  w->cursor_column = 1;
  if (w->cursor_line >= w->LastTextLine()) {
    impl_->ScrollText(*w);
    w->cursor_line = std::max(1, w->LastTextLine());
  } else {
    ++w->cursor_line;
  }
  impl_->Touch();
  impl_->Render();
}

void Screen::WriteNumber(uint32_t value) { Write(std::to_string(value)); }

void Screen::WriteAt(int column, int line, std::string_view text) {
  Window* w = impl_->Front();
  if (w == nullptr) return;
  text = UpToNul(text);
  for (size_t i = 0; i < text.size(); ++i) {
    int at = column + static_cast<int>(i);
    if (w->Contains(at, line))
      w->CellAt(at, line) = Cell{static_cast<uint8_t>(text[i]), w->text_attribute};
  }
  // Logged as its own line, separate from the pending cursor text.
  impl_->Log(*w, text);
  impl_->Touch();
  impl_->Render();
}

void Screen::SetTextColour(uint8_t foreground) {
  Window* w = impl_->Front();
  if (w == nullptr) return;
  // Keeps the background nibble. No render follows, since no cell changes; only later writes use
  // the new colour.
  w->text_attribute =
      static_cast<uint8_t>((w->text_attribute & 0xF0) | (foreground & 0x0F));
}

void Screen::PlaceCursor(int column, int line) {
  Window* w = impl_->Front();
  if (w == nullptr || !w->Contains(column, line)) return;
  impl_->FinishLine(*w, false);
  w->cursor_column = column;
  w->cursor_line = line;
  impl_->Render();
}

int Screen::CursorColumn() const {
  const Window* w = impl_->Front();
  return w == nullptr ? 0 : w->cursor_column;
}

int Screen::CursorLine() const {
  const Window* w = impl_->Front();
  return w == nullptr ? 0 : w->cursor_line;
}

void Screen::ShowCursor() {
  Window* w = impl_->Front();
  if (w == nullptr) return;
  w->cursor_visible = true;
  impl_->Render();
}

void Screen::HideCursor() {
  Window* w = impl_->Front();
  if (w == nullptr) return;
  w->cursor_visible = false;
  impl_->Render();
}

void Screen::Clear() {
  Window* w = impl_->Front();
  if (w == nullptr) return;
  impl_->FinishLine(*w, false);
  for (int line = 1; line <= w->LastTextLine(); ++line)
    for (int column = 1; column <= w->LastTextColumn(); ++column)
      w->CellAt(column, line) = Cell{' ', w->text_attribute};
  w->cursor_column = 1;
  w->cursor_line = 1;
  impl_->Touch();
  impl_->Render();
}

void Screen::Invalidate() {
  if (impl_->display == nullptr) return;
  impl_->display->Invalidate();
  // With no window open, Render would suspend the display instead of redrawing it.
  if (impl_->Front() != nullptr) impl_->Render();
}

bool Screen::Drawn() const { return impl_->display != nullptr; }

const Cell& Screen::At(int x, int y) const {
  // Any position off the screen reads as a blank in attribute 0x07.
  static const Cell kOffScreen{};
  if (x < 0 || x >= kScreenColumns || y < 0 || y >= kScreenRows) return kOffScreen;
  return impl_->screen[static_cast<size_t>(y * kScreenColumns + x)];
}

std::string Screen::Snapshot() const { return ScreenText(impl_->screen); }

}  // namespace zelm
