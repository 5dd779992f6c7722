// Runs of the built programs that may hang or must be cut short: waited for
// with a limit no sound run comes near, killed with everything they started,
// and run as nobody when the tests run as root (a BBS door never runs as
// root, and to root a directory without permissions is no obstacle).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/child_process.h"

namespace zelm {
namespace hostile {

// Runs as nobody when the suite runs as root.
inline bool RunsAsNobody() { return geteuid() == 0; }

struct RunOptions {
  rlim_t file_size_limit = RLIM_INFINITY;  // for zelmor and every child
  bool ignore_file_size_signal = false;    // writes past the limit fail instead
  std::vector<std::string> environment{};  // "NAME=value" added for the run
};

struct RunOutcome {
  bool hung = false;  // still running after the generous limit: killed
  bool exited = false;
  int exit_code = -1;
  int signal = 0;
};

// Waits for a program started in a group of its own; one still running after
// two minutes counts as hung, and its group is killed.
inline RunOutcome WaitWithLimit(pid_t pid) {
  RunOutcome outcome;
  if (pid < 0) return outcome;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return outcome;
    if (std::chrono::steady_clock::now() > limit) {
      outcome.hung = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  outcome.exited = WIFEXITED(status);
  outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

// Kills a program started in a group of its own with SIGKILL, as a BBS or a
// power cut would, and then what it left running in its group (the program
// it waited for). The group is ended while the program is not yet reaped, so
// its number is still that group's.
inline void KillGroup(pid_t pid) {
  if (pid < 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitid(P_PID, static_cast<id_t>(pid), nullptr, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  kill(-pid, SIGKILL);
  waitpid(pid, &status, 0);
}

}  // namespace hostile
}  // namespace zelm
