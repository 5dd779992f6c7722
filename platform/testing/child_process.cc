/*
 * Starts child processes for tests and waits for them. StartProgram and RunProgram copy the
 * argument and environment strings and build their pointer arrays before fork, so the child only
 * sets itself up and execs. RunProgram sends the child's standard output into a pipe that the
 * parent drains before waiting. RunInChild and StartInChild fork a copy of the test that runs a
 * body and passes its result to _exit. Each wait goes through WaitForChild, which retries waitpid
 * on EINTR.
 */
#include "platform/testing/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

extern char** environ;

namespace zelm {
namespace {

// The pointers point into `texts`, so it must outlive them and stay unresized; the trailing
// nullptr ends the array as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: only calls that are safe after fork.
[[noreturn]] void BecomeProgram(const ProgramStart& start, char* const* argv,
                                char* const* envp) {
  if (!start.terminal.empty()) {
    if (setsid() < 0) _exit(126);
    // After setsid the process has no controlling terminal, and the first terminal it opens
    // becomes one.
    const int terminal = open(start.terminal.c_str(), O_RDWR);  // now the controlling one
    if (terminal < 0) _exit(126);
  } else if (start.own_group && setpgid(0, 0) != 0) {
    _exit(126);
  }
  if (start.file_size_limit != RLIM_INFINITY) {
    const rlimit limit{start.file_size_limit, start.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the child.
  if (start.ignore_file_size_signal) signal(SIGXFSZ, SIG_IGN);
  const int in = open(start.input.c_str(), O_RDONLY);
  const int out = open(start.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err = open(start.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0 || err < 0 || chdir(start.directory.c_str()) != 0) _exit(126);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
  // Supplementary groups and the group go before the user, since after setuid the process may no
  // longer change them.
  if (start.as_nobody &&
      (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)) {
    _exit(126);
  }
  // An empty environment means this process's own, with argv[0] searched on PATH.
  if (start.environment.empty()) {
    execvp(argv[0], argv);
  } else {
    execve(argv[0], argv, envp);
  }
  _exit(127);
}

}  // namespace

pid_t StartProgram(const ProgramStart& start) {
  if (start.argv.empty()) return -1;
  // Everything the child needs is made before the fork.
  std::vector<std::string> arguments = start.argv, variables = start.environment;
  std::vector<char*> argv = Pointers(arguments), envp = Pointers(variables);
  // Flushing before fork keeps buffered output from being written by both processes.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) BecomeProgram(start, argv.data(), envp.data());
  return pid;
}

int WaitProgram(pid_t pid) { return pid < 0 ? -1 : WaitForChild(pid).exit_code; }

int RunProgramToEnd(const ProgramStart& start) {
  return WaitProgram(StartProgram(start));
}

namespace {

pid_t StartBody(const std::function<int()>& body, pid_t (*start)()) {
  std::fflush(nullptr);
  const pid_t pid = start();
  if (pid == 0) {
    const int code = body();
    std::fflush(nullptr);
    // _exit skips atexit handlers and static destructors in the test's copy, so the flush above is
    // what writes the body's output.
    _exit(code);
  }
  return pid;
}

}  // namespace

int RunInChild(const std::function<int()>& body, pid_t (*start)()) {
  return WaitProgram(StartBody(body, start));
}

pid_t StartInChild(const std::function<int()>& body) { return StartBody(body, fork); }

ChildEnd WaitForChild(pid_t pid) {
  ChildEnd end;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  // When waitpid fails, say with ECHILD, the default ChildEnd with exit_code -1 is returned.
  if (got != pid) return end;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::string& directory) {
  ProgramRun run;
  if (argv.empty()) return run;
  std::vector<std::string> arguments = argv, variables = environment;
  std::vector<char*> argv_pointers = Pointers(arguments);
  std::vector<char*> envp_pointers = Pointers(variables);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return run;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv_pointers[0], argv_pointers.data(), envp_pointers.data());
    _exit(127);
  }
  // The parent closes its write end so that read returns 0 once the child's copies are closed.
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return run;
  }
  char buffer[4096];
  for (;;) {
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  run.status = WaitProgram(pid);
  return run;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& added,
                                         const std::vector<std::string>& dropped) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    bool drop = false;
    for (const std::string& name : dropped) {
      // The name must be followed at once by '=', so dropping HOME keeps HOMEDIR=x.
      drop = drop || (text.size() > name.size() && text.starts_with(name) &&
                      text[name.size()] == '=');
    }
    if (!drop) environment.emplace_back(text);
  }
  // An added name that was not also dropped appears twice.
  environment.insert(environment.end(), added.begin(), added.end());
  return environment;
}

}  // namespace zelm
