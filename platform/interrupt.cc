/*
 * Stop-signal handling and terminal restoring built on one fixed array of four slots that the
 * signal handler can read. A slot is claimed Free to Saved by SaveTerminalModes, given its undo
 * bytes while inactive, then marked Active once the terminal is in our mode; RestoreTerminal moves
 * it Active to Saved before writing, so the handler and an ordinary exit restore it at most once.
 * On a stop signal OnStop runs the stop clean-up, then the restore hook, then exits.
 */
#include "platform/interrupt.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/program_exit.h"
#include "platform/stop_cleanup.h"

namespace zelm {
namespace {

enum SlotState : int { kFree = 0, kSaved = 1, kActive = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  int fd = -1;
  termios modes{};
  std::array<char, 256> bytes{};
  size_t length = 0;
};

// The one piece of mutable program-wide state here: a signal handler can
// reach nothing else.
std::array<Slot, 4> slots;

Slot* SlotAt(TerminalSlot slot) {
  // kNoTerminalSlot is -1, so every call made with a failed save does nothing.
  if (slot < 0 || slot >= static_cast<int>(slots.size())) return nullptr;
  return &slots[static_cast<size_t>(slot)];
}

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    // Only write is used, and any error other than EINTR ends the loop quietly, which keeps it
    // usable from the handler.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The child first (it must stop writing into the work directory before that
// is emptied), then the terminal.
void OnStop(int) {
  RunStopCleanup();
  RunRestoreHook();
  // _exit skips atexit handlers and static destructors, which are not async-signal-safe.
  _exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  // A second stop signal waits: the first one's clean-up is not run twice.
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    sigaction(signal, &action, nullptr);
  }
}

void BlockStopSignals(bool block) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : kStopSignals) sigaddset(&signals, signal);
  sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

TerminalSlot SaveTerminalModes(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return kNoTerminalSlot;
  for (size_t i = 0; i < slots.size(); ++i) {
    int expected = kFree;
    Slot& slot = slots[i];
    // The compare-exchange claims the slot, so two saves never take the same one.
    if (!slot.state.compare_exchange_strong(expected, kSaved)) continue;
    slot.fd = fd;
    slot.modes = modes;
    slot.length = 0;
    return static_cast<TerminalSlot>(i);
  }
  return kNoTerminalSlot;
}

void SetTerminalRestoreBytes(TerminalSlot slot, std::string_view bytes) {
  Slot* s = SlotAt(slot);
  if (s == nullptr) return;
  s->length = std::min(bytes.size(), s->bytes.size());
  std::memcpy(s->bytes.data(), bytes.data(), s->length);
}

void SetTerminalRestoreActive(TerminalSlot slot, bool active) {
  Slot* s = SlotAt(slot);
  if (s == nullptr || s->state.load() == kFree) return;
  s->state.store(active ? kActive : kSaved);
  // ExitProgram takes the hook once; put it back for every new activation.
  if (active) SetRestoreHook(RestoreTerminals);
}

void ReleaseTerminalSlot(TerminalSlot slot) {
  Slot* s = SlotAt(slot);
  if (s != nullptr) s->state.store(kFree);
}

void RestoreTerminal(TerminalSlot slot) {
  Slot* s = SlotAt(slot);
  if (s == nullptr) return;
  int expected = kActive;
  // Only an active slot is restored, and the exchange lets just one caller through.
  if (!s->state.compare_exchange_strong(expected, kSaved)) return;
  WriteAll(s->fd, s->bytes.data(), s->length);
  // TCSADRAIN waits until the undo bytes are sent before the modes change.
  tcsetattr(s->fd, TCSADRAIN, &s->modes);
}

void RestoreTerminals() {
  for (size_t i = 0; i < slots.size(); ++i) RestoreTerminal(static_cast<TerminalSlot>(i));
}

}  // namespace zelm
