// exit_stats OUTFILE PROGRAM [ARGS...]: runs PROGRAM and appends one line
// to OUTFILE with what the program itself cost, without its children:
//
//   peak_kib=N cpu_us=N wall_us=N exit=N
//
// peak_kib is the program's own peak resident size (VmHWM) and cpu_us its
// own time on a processor (user and kernel, /proc/PID/schedstat), both read
// at the moment it exits, before the kernel releases its memory. GNU time's
// %M cannot tell this: the rusage that wait4 hands back holds the largest
// resident size of the program and of every child it waited for, so a
// tester that starts clamscan would be charged with clamscan's memory.
//
// The program runs traced (PTRACE_O_TRACEEXIT) to be stopped at its exit;
// its children are not traced. Signals it receives are passed on. The exit
// code is the program's own (128 + signal when a signal ended it).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace zelm {
namespace {

int64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// VmHWM of a process in KiB, or -1.
int64_t PeakKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Time on a processor in microseconds (first field of schedstat, in ns).
int64_t CpuMicros(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long nanos = -1;
  if (!(in >> nanos)) return -1;
  return nanos / 1000;
}

int Usage() {
  fprintf(stderr, "usage: exit_stats OUTFILE PROGRAM [ARGS...]\n");
  return 2;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string outfile = argv[1];
  const int64_t start = MonotonicMicros();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("exit_stats: fork");
    return 2;
  }
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(argv[2], argv + 2);
    perror("exit_stats: exec");
    _exit(127);
  }

  int64_t peak = -1, cpu = -1;
  int exit_code = 2;
  bool options_set = false;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
      perror("exit_stats: waitpid");
      return 2;
    }
    if (WIFEXITED(status)) {
      exit_code = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) {
      exit_code = 128 + WTERMSIG(status);
      break;
    }
    if (!WIFSTOPPED(status)) continue;
    int pass_on = 0;
    if (!options_set && WSTOPSIG(status) == SIGTRAP) {
      // The stop after the exec: from here on, stop once more at the exit.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
      options_set = true;
    } else if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = PeakKib(pid);
      cpu = CpuMicros(pid);
    } else if (WSTOPSIG(status) != SIGTRAP) {
      pass_on = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr,
           reinterpret_cast<void*>(static_cast<intptr_t>(pass_on)));
  }
  const int64_t wall = MonotonicMicros() - start;

  FILE* out = fopen(outfile.c_str(), "a");
  if (out == nullptr) {
    perror("exit_stats: output file");
    return 2;
  }
  fprintf(out, "peak_kib=%lld cpu_us=%lld wall_us=%lld exit=%d\n",
          static_cast<long long>(peak), static_cast<long long>(cpu),
          static_cast<long long>(wall), exit_code);
  fclose(out);
  return exit_code;
}

}  // namespace zelm

int main(int argc, char** argv) { return zelm::Main(argc, argv); }
