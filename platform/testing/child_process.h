// Child processes for tests: a body run in a forked copy of the test (so
// that it may change handles, signals or its user freely), and a built
// program run with its standard output captured.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace zelm {

// The unprivileged user and group that tests run as root drop to.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// The exit status `body` returns in a forked child, or -1 when no child
// could be started or it did not exit normally (a signal, say). Buffered
// standard I/O is flushed on both sides of the fork, so nothing is written
// twice. `start` stands for fork() (tests of this helper replace it).
int RunInChild(const std::function<int()>& body, pid_t (*start)() = fork);

// Starts `body` in a forked child and returns at once: its pid, or -1. The
// child exits with the status `body` returns.
pid_t StartInChild(const std::function<int()>& body);

// How a child ended.
struct ChildEnd {
  int exit_code = -1;  // -1 unless it exited
  int signal = 0;      // the signal that ended it, if one did
};

// Waits for a child started by this process (through interruptions).
ChildEnd WaitForChild(pid_t pid);

struct ProgramRun {
  int status = -1;     // exit status; -1 when it did not run or did not exit
  std::string output;  // everything it wrote to standard output
};

// Runs `argv[0]` (a path) with exactly `environment`, in `directory`.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::string& directory);

// How a program is started in the background. Standard input, output and
// error are files (created or emptied for writing).
struct ProgramStart {
  std::vector<std::string> argv;  // argv[0] a path
  // Exactly these; when empty, this process's own, and argv[0] is looked up
  // on PATH.
  std::vector<std::string> environment;
  std::string directory = ".";
  std::string input = "/dev/null";
  std::string output = "/dev/null";
  std::string error = "/dev/null";
  bool own_group = false;  // a process group of its own, to end it whole
  // When set: a session of its own with this terminal as its controlling one.
  std::string terminal;
  rlim_t file_size_limit = RLIM_INFINITY;
  bool ignore_file_size_signal = false;  // writes past the limit fail instead
  bool as_nobody = false;                // drops to nobody:nogroup (as root)
};

// Starts the program; its pid, or -1 when no child could be made. A child
// that cannot set itself up exits 126, one that cannot be run 127.
pid_t StartProgram(const ProgramStart& start);

// The exit status of a started program, or -1 when it did not exit normally.
int WaitProgram(pid_t pid);

// Starts the program and waits for it.
int RunProgramToEnd(const ProgramStart& start);

// This process's environment without the entries whose names are in
// `dropped`, followed by `added` ("NAME=value" each).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& added,
                                         const std::vector<std::string>& dropped);

}  // namespace zelm
