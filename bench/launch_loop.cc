// launch_loop N PROGRAM [ARGS...]: starts PROGRAM N times, one after the
// other, the way zelmor starts a child (posix_spawn, waitpid; standard
// input and output /dev/null) and prints the median and the mean wall time
// of one launch:
//
//   launches=N median_us=X launch_us=Y
//
// The benchmarks subtract this from zelmor's time to get what its own work
// costs beyond the programs it starts.
#include <fcntl.h>
#include <spawn.h>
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
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0) {
    fprintf(stderr, "launch_loop: cannot prepare the file actions\n");
    return 2;
  }
  for (long i = 0; i < count; ++i) {
    const int64_t start = MonotonicNanos();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ);
    if (failed != 0) {
      fprintf(stderr, "launch_loop: cannot start %s\n", argv[2]);
      return 2;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "launch_loop: %s did not end with exit code 0\n", argv[2]);
      return 2;
    }
    times.push_back(MonotonicNanos() - start);
  }
  posix_spawn_file_actions_destroy(&actions);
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
