// Child processes for tests: a body run in a forked copy of the test (so
// that it may change handles, signals or its user freely), and a built
// program run with its standard output captured.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace zelm {

// The exit status `body` returns in a forked child, or -1 when no child
// could be started or it did not exit normally (a signal, say). Buffered
// standard I/O is flushed on both sides of the fork, so nothing is written
// twice. `start` stands for fork() (tests of this helper replace it).
int RunInChild(const std::function<int()>& body, pid_t (*start)() = fork);

struct ProgramRun {
  int status = -1;     // exit status; -1 when it did not run or did not exit
  std::string output;  // everything it wrote to standard output
};

// Runs `argv[0]` (a path) with exactly `environment`, in `directory`.
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::string& directory);

// This process's environment without the entries whose names are in
// `dropped`, followed by `added` ("NAME=value" each).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& added,
                                         const std::vector<std::string>& dropped);

}  // namespace zelm
