// The caller's keys on a door's terminal. The DOS tester never read the
// caller's keystrokes: only the sysop's keyboard and the BBS's own signals
// stopped a run. A Linux BBS that runs doors on a pty (ENiGMA½ does) makes
// the caller's line the tester's terminal, where byte 03h would raise
// SIGINT and end the run with every upload untested.
#pragma once

#include "platform/interrupt.h"

namespace zelm {

// While it lives, and when `fd` is a terminal whose foreground the program
// is in: ISIG is off there, so that Ctrl-C, Ctrl-\ and Ctrl-Z from the
// caller arrive as bytes that no one reads and raise no signal. The modes
// come back when it ends, and at any exit through the terminal restore
// hook. It works on a descriptor of its own, which stays the terminal when
// handle 1 is later pointed elsewhere. Otherwise it does nothing.
class CallerKeysOff {
 public:
  explicit CallerKeysOff(int fd);
  ~CallerKeysOff();
  CallerKeysOff(const CallerKeysOff&) = delete;
  CallerKeysOff& operator=(const CallerKeysOff&) = delete;

 private:
  int own_ = -1;
  TerminalSlot slot_ = kNoTerminalSlot;
};

}  // namespace zelm
