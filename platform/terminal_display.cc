/*
 * Shows the screen's 80x25 grid of CP437 cells with DOS colour attributes on a real terminal
 * through ncurses, and reads keys from it. The curses screen is created lazily by the first Update
 * or NextKey. A failure there is remembered, and nothing is drawn after it. Update compares each
 * cell with a mirror of what was last drawn and sends only the changes, unless something has
 * marked the picture invalid. Suspend returns to the normal screen, and the next Update resumes.
 * While the screen is active, restore bytes are registered for the terminal slot, so an abrupt end
 * can undo the screen. OpenTerminalDisplay decides whether a usable terminal exists.
 */
#include "platform/terminal_display.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/interrupt.h"
#include "platform/key_decoder.h"
#include "platform/program_exit.h"

// term.h defines macros named like the terminfo capabilities (lines,
// columns, cursor_visible ...); no such name is used for anything below.

namespace zelm {
namespace {

// Passed to set_escdelay, this is how long curses waits after Esc for the rest of a key sequence.
constexpr int kEscapeDelayMs = 50;  // Esc alone versus the start of a sequence

// DOS colour number (low three bits) to the curses colour.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

// A terminfo string, or empty when the terminal lacks it.
std::string Capability(const char* name) {
  char* value = tigetstr(name);
  // tigetstr returns null for an absent capability and (char*)-1 for a name that is not a string
  // capability. Both are treated as missing.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// Box drawing through the terminal's line-drawing set when the locale
// cannot carry Unicode; other upper-half characters become '?'.
chtype NarrowGlyph(uint8_t byte) {
  // Printable ASCII passes through unchanged. Single and double lines share one line-drawing
  // glyph, and the shade blocks all become the checkerboard.
  if (byte >= 0x20 && byte < 0x7F) return byte;
  switch (byte) {
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return ACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB7:
    case 0xB8:
      return ACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return ACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return ACS_LRCORNER;
    case 0xDB:
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    default:
      // Control bytes become spaces, and 0x7F and any other high byte become '?'.
      return byte < 0x20 ? ' ' : '?';
  }
}

bool LocaleIsUtf8() {
  // Adopting the environment's LC_CTYPE is what makes nl_langinfo report its codeset and lets
  // curses write wide characters.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

struct TerminalDisplay::Impl {
  int out_fd = -1, in_fd = -1;
  std::FILE* out = nullptr;
  std::FILE* in = nullptr;
  SCREEN* screen = nullptr;
  bool failed = false;     // the terminal could not be taken: draw nothing
  bool suspended = false;  // endwin done, the normal screen shows
  bool invalid = true;     // redraw every cell at the next Update
  bool utf8 = false;
  int colours = 0;
  int cursor_state = -1;  // as last given to curs_set
  // This slot holds the shell's terminal modes and the restore bytes. It is released when the
  // curses screen goes away.
  TerminalSlot slot = kNoTerminalSlot;
  // A mirror of the cells last sent to curses, indexed y * kScreenColumns + x.
  std::vector<Cell> drawn;
  bool last_show_cursor = false;
  int last_cursor_x = 0, last_cursor_y = 0;
  std::array<short, 256> pair_of{};  // attribute -> colour pair, 0 = none yet
  // Pairs are handed out from 1, because pair 0 is the terminal's default colours.
  short next_pair = 1;
  short pair_limit = 0;

  bool Start();
  void Resume();
  attr_t AttributesFor(uint8_t attribute, short& pair);
  void Draw(int x, int y, const Cell& cell);
};

bool TerminalDisplay::Impl::Start() {
  // Returns at once after the first success. After a failure it keeps returning false without
  // trying again.
  if (screen != nullptr) return true;
  if (failed) return false;
  utf8 = LocaleIsUtf8();
  slot = SaveTerminalModes(out_fd);  // the shell's modes, before curses changes them
  out = fdopen(out_fd, "w");
  in = fdopen(in_fd, "r");
  // fdopen now owns each descriptor. Resetting it to -1 keeps the destructor from closing it a
  // second time.
  if (out != nullptr) out_fd = -1;
  if (in != nullptr) in_fd = -1;
  screen = out != nullptr && in != nullptr ? newterm(nullptr, out, in) : nullptr;
  if (screen == nullptr) {
    failed = true;
    ReleaseTerminalSlot(slot);
    slot = kNoTerminalSlot;
    return false;
  }
  set_term(screen);
  cbreak();  // not raw: Ctrl-C stays a signal, also while nobody reads keys
  noecho();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  if (has_colors()) {
    start_color();
    colours = COLORS;
    // The cap matches the 256 entries of pair_of.
    pair_limit = static_cast<short>(std::min(COLOR_PAIRS, 256));
  }
  // Undoes our screen in any state, even in the middle of a sequence (CAN).
  std::string restore = "\x18" + Capability("sgr0") + Capability("cnorm") +
                        Capability("rmkx") + Capability("rmcup");
  SetTerminalRestoreBytes(slot, restore);
  SetTerminalRestoreActive(slot, true);
  // The mirror is filled with default cells, and the invalid flag forces the first Update to draw
  // everything.
  drawn.assign(static_cast<size_t>(kScreenColumns) * kScreenRows, Cell{});
  invalid = true;
  return true;
}

void TerminalDisplay::Impl::Resume() {
  suspended = false;
  invalid = true;
  SetTerminalRestoreActive(slot, true);
}

attr_t TerminalDisplay::Impl::AttributesFor(uint8_t attribute, short& pair) {
  // The low nibble is the foreground and the high nibble the background. For example, 0x1F is
  // foreground 15 on background 1.
  int foreground = attribute & 0x0F, background = attribute >> 4 & 0x0F;
  pair = 0;
  // Below 8 colours, a bright foreground becomes bold, and any background other than black becomes
  // reverse video.
  if (colours < 8) {
    attr_t mono = foreground >= 8 ? A_BOLD : A_NORMAL;
    return background != 0 ? mono | A_REVERSE : mono;
  }
  bool sixteen = colours >= 16;
  attr_t extra = !sixteen && foreground >= 8 ? A_BOLD : A_NORMAL;
  // With 8 colours the bright bit moves into A_BOLD and the key keeps three bits each. So 0x1F
  // maps to key 0x17, the same pair as 0x17.
  uint8_t key = sixteen ? attribute
                        : static_cast<uint8_t>((background & 7) << 4 | (foreground & 7));
  // Once the pairs run out, later attributes keep pair 0, the default colours.
  if (pair_of[key] == 0 && next_pair < pair_limit) {
    auto curses = [sixteen](int dos) {
      short colour = kCursesColour[static_cast<size_t>(dos & 7)];
      // With 16 colours, DOS colours 8-15 map to curses colours 8-15.
      return sixteen && dos >= 8 ? static_cast<short>(colour + 8) : colour;
    };
    init_pair(next_pair, curses(foreground), curses(background));
    pair_of[key] = next_pair++;
  }
  pair = pair_of[key];
  return extra;
}

void TerminalDisplay::Impl::Draw(int x, int y, const Cell& cell) {
  short pair = 0;
  attr_t attributes = AttributesFor(cell.attribute, pair);
  if (utf8) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(cell.character)), L'\0'};
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &glyph);  // the last cell reports an error, yet is drawn
  } else {
    // COLOR_PAIR(0) adds nothing, so monochrome cells carry only their attributes.
    mvwaddch(stdscr, y, x, NarrowGlyph(cell.character) | attributes | COLOR_PAIR(pair));
  }
}

// Only the descriptors are stored here. The terminal is taken over at the first Update or NextKey.
TerminalDisplay::TerminalDisplay(int out_fd, int in_fd, bool reads_keyboard)
    : impl_(std::make_unique<Impl>()), reads_keyboard_(reads_keyboard) {
  impl_->out_fd = out_fd;
  impl_->in_fd = in_fd;
}

TerminalDisplay::~TerminalDisplay() {
  Impl& d = *impl_;
  if (d.screen != nullptr) {
    // endwin and delscreen act on the current curses screen, so this one is selected first.
    set_term(d.screen);
    if (!d.suspended) endwin();
    // The restore bytes are switched off before the slot is released, since endwin has already
    // restored the terminal.
    SetTerminalRestoreActive(d.slot, false);
    ReleaseTerminalSlot(d.slot);
    delscreen(d.screen);
  }
  if (d.out != nullptr) std::fclose(d.out);
  if (d.in != nullptr) std::fclose(d.in);
  // Descriptors that fdopen failed to wrap are still owned here and are closed directly.
  if (d.out_fd >= 0) close(d.out_fd);
  if (d.in_fd >= 0) close(d.in_fd);
}

void TerminalDisplay::Update(const std::vector<Cell>& cells, bool show_cursor,
                             int cursor_x, int cursor_y) {
  Impl& d = *impl_;
  if (!d.Start()) return;
  if (d.suspended) d.Resume();
  // The cursor is kept so that a resize redraw inside NextKey can repeat this call.
  d.last_show_cursor = show_cursor;
  d.last_cursor_x = cursor_x;
  d.last_cursor_y = cursor_y;
  if (d.invalid) clearok(curscr, TRUE);
  // A terminal smaller than 80x25 shows only its top-left part, and cells beyond it are never
  // drawn.
  int rows = std::min(kScreenRows, LINES), width = std::min(kScreenColumns, COLS);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      auto i = static_cast<size_t>(y * kScreenColumns + x);
      // This break ends only the row. The mirror keeps its size, so a short vector simply leaves
      // cells undrawn.
      if (i >= cells.size()) break;
      if (!d.invalid && cells[i] == d.drawn[i]) continue;
      d.Draw(x, y, cells[i]);
      d.drawn[i] = cells[i];
    }
  }
  d.invalid = false;
  // A cursor outside the visible part is hidden rather than placed.
  bool show = show_cursor && cursor_x < width && cursor_y < rows;
  if (show) wmove(stdscr, cursor_y, cursor_x);
  // curs_set is called only on a change. Suspend's -1 forces it again after a resume.
  if (d.cursor_state != (show ? 1 : 0)) {
    curs_set(show ? 1 : 0);
    d.cursor_state = show ? 1 : 0;
  }
  wrefresh(stdscr);
}

// The next Update redraws every cell and clears the terminal, whatever the mirror says.
void TerminalDisplay::Invalidate() { impl_->invalid = true; }

void TerminalDisplay::Suspend() {
  Impl& d = *impl_;
  if (d.screen == nullptr || d.suspended) return;
  endwin();
  d.suspended = true;
  d.cursor_state = -1;
  // The normal screen is back, so an abrupt end must not send the restore bytes.
  SetTerminalRestoreActive(d.slot, false);
}

std::optional<std::string> TerminalDisplay::NextKey(bool wait) {
  Impl& d = *impl_;
  if (!d.Start()) return std::nullopt;
  // Without wait, wget_wch returns ERR at once when no key is ready.
  nodelay(stdscr, wait ? FALSE : TRUE);
  for (;;) {
    wint_t character = 0;
    // errno is cleared so that EINTR is seen only when it came from this read.
    errno = 0;
    int got = wget_wch(stdscr, &character);
    if (got == KEY_CODE_YES && character == KEY_RESIZE && !d.suspended) {
      // The terminal changed size and ncurses cleared its picture: draw all.
      d.invalid = true;
      // The mirror is copied because Update writes into d.drawn while it walks its argument.
      std::vector<Cell> cells = d.drawn;
      Update(cells, d.last_show_cursor, d.last_cursor_x, d.last_cursor_y);
      continue;
    }
    if (got == KEY_CODE_YES) return DosKeyFromCursesKey(static_cast<int>(character));
    if (got == OK) return DosKeyFromCharacter(static_cast<char32_t>(character));
    // A signal while waiting goes back to waiting. A read without waiting, or any other error,
    // gives no key.
    if (wait && errno == EINTR) continue;
    return std::nullopt;
  }
}

std::unique_ptr<Display> OpenTerminalDisplay(bool stdout_is_caller_line) {
  // When stdout carries the caller's line or is not a terminal, there is no display, and the
  // screen runs with nothing to draw to.
  if (stdout_is_caller_line || !isatty(1)) return nullptr;
  // A terminal that cannot place its cursor (TERM unset, dumb) stays headless.
  int error = 0;
  if (setupterm(nullptr, 1, &error) != OK) return nullptr;
  bool addressable = !Capability("cup").empty();
  // setupterm was needed only to look up the capabilities. Its terminal is freed again, and
  // newterm later makes its own.
  del_curterm(cur_term);
  if (!addressable) return nullptr;

  // F_DUPFD_CLOEXEC with 3 gives a descriptor above 0-2 that exec'd children do not inherit.
  // Curses can then own it without touching the standard streams.
  int out_fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (out_fd < 0) return nullptr;
  bool reads_keyboard = isatty(0) != 0;
  int in_fd = reads_keyboard ? fcntl(0, F_DUPFD_CLOEXEC, 3) : -1;
  // When stdin is not a terminal, keys are read from the controlling terminal, and failing that
  // from the output terminal itself.
  if (in_fd < 0) in_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (in_fd < 0) in_fd = fcntl(out_fd, F_DUPFD_CLOEXEC, 3);
  if (in_fd < 0) {
    close(out_fd);
    return nullptr;
  }
  return std::unique_ptr<Display>(new TerminalDisplay(out_fd, in_fd, reads_keyboard));
}

}  // namespace zelm
