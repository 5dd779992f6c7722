/*
 * Turns local key presses into DOS key bytes for the Keyboard interface. When the display is a
 * TerminalDisplay that reads the keyboard, keys come from its NextKey. Otherwise raw bytes are
 * read from handle 0 and gathered in raw_ until DecodeTerminalBytes yields a whole key. Either way
 * the DOS bytes wait in queue_, which Fill refills only once it is empty, and ReadKey hands them
 * out one byte per call. Byte 03h and the end of input end the program, and the destructor
 * restores terminal modes saved on the first read.
 */
#include "platform/terminal_keyboard.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/key_decoder.h"
#include "platform/program_exit.h"
#include "platform/terminal_display.h"

namespace zelm {
namespace {

constexpr int kIdlePollMs = 10;      // KeyAvailable with nothing waiting
constexpr int kSequencePollMs = 50;  // the rest of an escape sequence

// Sets LC_CTYPE from the environment as a side effect, so nl_langinfo reports the user's codeset;
// only the exact name UTF-8 counts.
bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(Display* display)
    : stdin_is_terminal_(isatty(0) != 0), utf8_(LocaleIsUtf8()) {
  auto* terminal = dynamic_cast<TerminalDisplay*>(display);
  if (terminal != nullptr && terminal->ReadsKeyboard()) terminal_ = terminal;
}

TerminalKeyboard::~TerminalKeyboard() {
  if (slot_ != kNoTerminalSlot) {
    RestoreTerminal(slot_);
    ReleaseTerminalSlot(slot_);
  }
}

// Keys one at a time without echo; ISIG stays on, so Ctrl-C is SIGINT.
void TerminalKeyboard::EnterCbreakMode() {
  mode_set_ = true;
  // mode_set_ is set first, so a pipe or a failed tcgetattr is not tried again on every read.
  if (!stdin_is_terminal_) return;
  termios modes{};
  if (tcgetattr(0, &modes) != 0) return;
  // Saved before the change so the destructor can put the old modes back; the restore is armed
  // only once tcsetattr succeeds.
  slot_ = SaveTerminalModes(0);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSADRAIN, &modes) == 0) SetTerminalRestoreActive(slot_, true);
}

void TerminalKeyboard::Take(const std::string& key) {
  if (key == "\x03") ExitProgram(kExitInterrupted);
  queue_ += key;
}

bool TerminalKeyboard::FillFromStandardInput(bool wait) {
  if (!mode_set_) EnterCbreakMode();
  while (queue_.empty()) {
    // While more input can come, an incomplete sequence consumes nothing; at the end, whatever is
    // left is decoded as it stands.
    DecodedKey decoded = DecodeTerminalBytes(raw_, utf8_, !at_end_);
    if (decoded.consumed > 0) {
      raw_.erase(0, decoded.consumed);
      Take(decoded.key);
      continue;
    }
    if (at_end_) return false;
    // After a lone Esc raw_ is not empty, so poll waits 50 ms for the rest of the sequence; with
    // raw_ empty it blocks when waiting and waits 10 ms otherwise.
    int timeout = !raw_.empty() ? kSequencePollMs : wait ? -1 : kIdlePollMs;
    pollfd request{0, POLLIN, 0};
    int ready = poll(&request, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (raw_.empty()) return false;
      // The pause means no more bytes belong to this sequence, so decoding is forced; a lone 1Bh
      // becomes the Esc key.
      decoded = DecodeTerminalBytes(raw_, utf8_, false);  // the input paused
      raw_.erase(0, decoded.consumed);
      Take(decoded.key);
      continue;
    }
    char buffer[64];
    ssize_t n = ready > 0 ? read(0, buffer, sizeof buffer) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      at_end_ = true;
      continue;
    }
    raw_.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool TerminalKeyboard::Fill(bool wait) {
  if (terminal_ == nullptr) return FillFromStandardInput(wait);
  while (queue_.empty()) {
    auto key = terminal_->NextKey(wait);
    if (!key) {
      // Without waiting, nullopt only means nothing is there yet.
      if (wait) at_end_ = true;  // the terminal is gone
      return false;
    }
    Take(*key);
  }
  return true;
}

bool TerminalKeyboard::KeyAvailable() {
  if (!queue_.empty()) return true;
  if (!Fill(false) && terminal_ != nullptr) {
    // ncurses does not wait by itself in no-delay mode: rest a moment.
    pollfd none{-1, 0, 0};
    poll(&none, 0, kIdlePollMs);
  }
  // Past the end of input ReadKey ends the program, so report a key.
  return !queue_.empty() || at_end_;
}

uint8_t TerminalKeyboard::ReadKey() {
  while (queue_.empty()) {
    // Past the end of input no key can come, so the program ends instead of looping.
    if (!Fill(true) && at_end_) ExitProgram(kExitInterrupted);
  }
  auto key = static_cast<uint8_t>(queue_.front());
  queue_.erase(0, 1);
  return key;
}

}  // namespace zelm
