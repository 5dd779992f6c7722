// A stand-in scanner for the benchmarks: finds every directory clean (exit
// 0) at once. When ZELM_BENCH_SCANNER_LOG names a file, each launch appends
// one line to it, the directory it was started in, so a benchmark can count
// the launches and check where they happened. Linked statically so that a
// launch costs as little as a program start can.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace zelm {

int Main() {
  const char* log = getenv("ZELM_BENCH_SCANNER_LOG");
  if (log == nullptr || *log == '\0') return 0;
  char line[PATH_MAX + 1];
  if (getcwd(line, PATH_MAX) == nullptr) strcpy(line, "?");
  const size_t length = strlen(line);
  line[length] = '\n';
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  // One write, so that each launch stays one line.
  // A lost line shows as a missing launch in the count; the scan itself
  // still finds the directory clean.
  if (write(fd, line, length + 1) < 0) line[0] = '\0';
  close(fd);
  return 0;
}

}  // namespace zelm

int main() { return zelm::Main(); }
