// The local keyboard on a Linux terminal, as DOS bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace zelm {

class TerminalDisplay;

// Reads through the terminal display's ncurses screen when there is one and
// standard input is its terminal; else raw bytes from standard input, in
// cbreak mode (Ctrl-C stays a signal) when it is a terminal, plain when it
// is a pipe or file (so tests can pipe keys). Byte 03h ends the program
// with exit code 31; so does the end of standard input, since no key can
// come any more.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(Display* display);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // Does not consume; waits a few milliseconds when nothing is there, so a
  // program polling it in a loop does not spin the processor.
  bool KeyAvailable() override;
  // The second byte of an extended key waits in a queue for the next call.
  uint8_t ReadKey() override;

 private:
  bool Fill(bool wait);
  bool FillFromStandardInput(bool wait);
  void Take(const std::string& key);
  void EnterCbreakMode();

  TerminalDisplay* terminal_ = nullptr;
  bool stdin_is_terminal_ = false;
  bool utf8_ = false;
  bool mode_set_ = false;
  bool at_end_ = false;
  int slot_ = -1;
  std::string raw_;    // bytes read that do not yet make a whole key
  std::string queue_;  // DOS bytes not yet handed out
};

}  // namespace zelm
