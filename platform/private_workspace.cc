#include "platform/private_workspace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/flat_removal.h"
#include "platform/program_exit.h"
#include "platform/stop_cleanup.h"

namespace zelm {
namespace {

// The one path a handler may remove; empty when no workspace lives. A
// handler can reach nothing but a fixed array.
std::array<char, 4096> workspace_path{};
volatile sig_atomic_t workspace_set = 0;

void RemoveWorkspaceFromHook() {
  if (workspace_set) RemoveTreeNow(workspace_path.data());
}

void OnEndingSignal(int) {
  // The child first, with all it started: it must stop writing into the
  // directory before that is removed (and must not outlive the run).
  RunStopCleanup();
  RemoveWorkspaceFromHook();
  // An exit status, not the signal: WEXITSTATUS of a signalled process is 0.
  _exit(kStoppedExitStatus);
}

void InstallEndingSignals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    // A program started with a signal ignored (nohup, a background job)
    // keeps ignoring it.
    if (sigaction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int blocked : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, blocked);
    sigaction(signal_number, &action, nullptr);
  }
}

// Signals are held while the path changes, so no handler sees half of it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

std::unique_ptr<PrivateWorkspace> PrivateWorkspace::Create(const std::string& parent,
                                                           std::string* error) {
  std::string pattern = parent;
  if (pattern.empty()) pattern = ".";
  if (pattern.back() != '/') pattern += '/';
  pattern += "zelmcheck-XXXXXX";
  if (pattern.size() >= workspace_path.size()) {
    *error = "work base too long: " + parent;
    return nullptr;
  }
  SignalsHeld held;
  if (workspace_set) {
    *error = "a workspace already exists";
    return nullptr;
  }
  std::array<char, 4096> made{};
  std::memcpy(made.data(), pattern.c_str(), pattern.size() + 1);
  // mkdtemp makes the directory with mode 0700.
  if (mkdtemp(made.data()) == nullptr) {
    *error = "cannot make a work directory in " + parent + ": " + std::strerror(errno);
    return nullptr;
  }
  workspace_path = made;
  workspace_set = 1;
  SetRestoreHook(RemoveWorkspaceFromHook);
  InstallEndingSignals();
  return std::unique_ptr<PrivateWorkspace>(new PrivateWorkspace(made.data()));
}

PrivateWorkspace::~PrivateWorkspace() {
  SignalsHeld held;
  RemoveTreeNow(path_.c_str());
  workspace_set = 0;
  SetRestoreHook(nullptr);
}

}  // namespace zelm
