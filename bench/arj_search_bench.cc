// How long the ARJ header search takes over bytes built to make it work
// hardest: a near-main-header of the largest basic size (2600) with a wrong
// CRC every 11 bytes, then the archive. Run by hand:
//   build/bench/arj_search_bench [MiB]
// and compare "ms per MiB" with the target of 50.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/arj_headers.h"

namespace {

// 60h EAh, basic size 2600, first part 30 bytes, main-header type: a
// candidate whose CRC must be checked, repeated every 11 bytes.
std::string NearHeaders(size_t size) {
  const std::string unit("\x60\xEA\x28\x0A\x1E\x0B\x01\x02\x00\x00\x02", 11);
  std::string bytes;
  bytes.reserve(size + unit.size());
  while (bytes.size() < size) bytes += unit;
  bytes.resize(size);
  return bytes;
}

double MillisecondsFor(const std::string& bytes, int rounds) {
  double best = 1e18;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto names = zelm::ArjEntryNames(bytes);
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - start;
    if (names) std::printf("unexpected: an archive was found\n");
    if (took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
  const std::string near = NearHeaders(mib << 20);
  const std::string plain(mib << 20, 'M');
  const double near_ms = MillisecondsFor(near, 3);
  const double plain_ms = MillisecondsFor(plain, 3);
  std::printf("near-headers: %zu MiB in %.1f ms, %.2f ms per MiB\n", mib, near_ms,
              near_ms / static_cast<double>(mib));
  std::printf("no id at all: %zu MiB in %.1f ms, %.2f ms per MiB\n", mib, plain_ms,
              plain_ms / static_cast<double>(mib));
  return 0;
}
