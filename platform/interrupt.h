// Ctrl-C and the other stop signals, and the terminal modes that must be
// given back at any exit.
#pragma once

#include <string_view>

namespace zelm {

// SIGINT (Ctrl-C; Ctrl-Break has no key of its own on Linux), SIGTERM and
// SIGHUP all end the program the same way, whatever it is doing, also while
// it waits for a child: the child's process group is killed and the work
// directory emptied (platform/stop_cleanup.h), the terminal given back, exit
// code 31. A signal the program was started with ignored (a background job,
// nohup) stays ignored, as Unix programs do.
void InstallInterruptHandler();

// Holds the stop signals back (a child being started and registered must
// not slip between the two) or lets them through again.
void BlockStopSignals(bool block);

// Terminals put in a mode of ours. Each slot remembers the modes the
// terminal had (the shell's) and the bytes that undo our screen, so that
// ExitProgram, FatalStop and the signal handler can put them back with
// async-signal-safe calls only. This is the program's one restore hook.
using TerminalSlot = int;
inline constexpr TerminalSlot kNoTerminalSlot = -1;

// Saves the current modes of terminal `fd`; kNoTerminalSlot when `fd` is no
// terminal or all slots are taken. The slot starts inactive.
TerminalSlot SaveTerminalModes(int fd);
// Written to the terminal before its modes are put back; at most 255 bytes.
// Set it while the slot is inactive.
void SetTerminalRestoreBytes(TerminalSlot slot, std::string_view bytes);
// Active: the terminal is in our mode and needs restoring at exit.
void SetTerminalRestoreActive(TerminalSlot slot, bool active);
void ReleaseTerminalSlot(TerminalSlot slot);
// Restores one slot now, when it is active, and makes it inactive.
void RestoreTerminal(TerminalSlot slot);
// Restores every active slot and makes it inactive. The restore hook.
void RestoreTerminals();

}  // namespace zelm
