#include "platform/caller_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace zelm {

CallerKeysOff::CallerKeysOff(int fd) {
  // A program in the terminal's background would be stopped by changing its
  // modes, and the caller's keys do not reach it anyway.
  if (isatty(fd) == 0 || tcgetpgrp(fd) != getpgrp()) return;
  own_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own_ < 0) return;
  slot_ = SaveTerminalModes(own_);
  termios modes{};
  if (slot_ == kNoTerminalSlot || tcgetattr(own_, &modes) != 0) return;
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  if (tcsetattr(own_, TCSANOW, &modes) == 0) SetTerminalRestoreActive(slot_, true);
}

CallerKeysOff::~CallerKeysOff() {
  if (slot_ != kNoTerminalSlot) {
    RestoreTerminal(slot_);
    ReleaseTerminalSlot(slot_);
  }
  if (own_ >= 0) close(own_);
}

}  // namespace zelm
