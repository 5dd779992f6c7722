// launch_loop N PROGRAM [ARGS...]: starts PROGRAM N times, one after the
// other, the way zelmor starts a child (fork, execve, waitpid; standard
// input and output /dev/null) and prints the median and the mean wall time
// of one launch:
//
//   launches=N median_us=X launch_us=Y
//
// The benchmarks subtract this from zelmor's time to get what its own work
// costs beyond the programs it starts.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

extern char** environ;

namespace zelm {
namespace {

int64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: launch_loop N PROGRAM [ARGS...]\n");
    return 2;
  }
  const long count = strtol(argv[1], nullptr, 10);
  if (count < 1) return 2;
  std::vector<int64_t> times;
  times.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    const int64_t start = MonotonicNanos();
    const pid_t pid = fork();
    if (pid < 0) {
      perror("launch_loop: fork");
      return 2;
    }
    if (pid == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open("/dev/null", O_WRONLY);
      if (in >= 0) dup2(in, 0);
      if (out >= 0) dup2(out, 1);
      execve(argv[2], argv + 2, environ);
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "launch_loop: %s did not end with exit code 0\n", argv[2]);
      return 2;
    }
    times.push_back(MonotonicNanos() - start);
  }
  int64_t total = 0;
  for (int64_t t : times) total += t;
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2
                            ? static_cast<double>(times[n / 2])
                            : static_cast<double>(times[n / 2 - 1] + times[n / 2]) / 2.0;
  printf("launches=%ld median_us=%.1f launch_us=%.1f\n", count, median / 1000.0,
         static_cast<double>(total) / 1000.0 / static_cast<double>(count));
  return 0;
}

}  // namespace zelm

int main(int argc, char** argv) { return zelm::Main(argc, argv); }
