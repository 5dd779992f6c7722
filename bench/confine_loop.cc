// confine_loop N PROGRAM: what confining a child costs per start. Starts
// PROGRAM (a host path) N times through zelmor's own program runner without
// confinement and N times confined as an archiver is (work directory and
// TMPDIR writable, no network, the board's directories excluded from
// execution), the two in turns, and prints the median wall time of one
// start of each and their difference:
//
//   starts=N plain_us=X confined_us=Y cost_us=Z abi=A
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_confinement.h"
#include "platform/drive_table.h"
#include "platform/environment.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/posix_program_runner.h"

namespace zelm {
namespace {

int64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double MedianMicros(std::vector<int64_t> nanos) {
  std::sort(nanos.begin(), nanos.end());
  return static_cast<double>(nanos[nanos.size() / 2]) / 1000.0;
}

}  // namespace

int Main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: confine_loop N PROGRAM\n");
    return 2;
  }
  const long count = strtol(argv[1], nullptr, 10);
  if (count < 1) return 2;
  char pattern[] = "/tmp/zelm-confine-loop.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  for (const char* d : {"/WORK", "/UP", "/GOOD", "/BAD", "/TMP"}) {
    mkdir((root + d).c_str(), 0700);
  }
  if (chdir((root + "/WORK").c_str()) != 0) return 1;
  DriveTable drives;
  drives.Map(3, "/");
  std::string error;
  std::unique_ptr<PosixDosFileSystem> fs = PosixDosFileSystem::Start(drives, &error);
  if (!fs) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Environment environment({"PATH=/usr/bin:/bin"});
  const ConfinementStatus confined =
      ProbeConfinement(ConfineMode::kAuto, KernelLandlockProbe());
  SystemClock clock;
  PosixProgramRunner plain(*fs, environment, fs->drives(), clock,
                           ChildSetup{{ConfineMode::kOff, 0}, root + "/TMP"});
  PosixProgramRunner boxed(*fs, environment, fs->drives(), clock,
                           ChildSetup{confined, root + "/TMP"});
  const std::string dos_root = "C:" + root;
  ProgramCall call = ProgramCallFor(argv[2], "");
  call.rules.writable = {dos_root + "/WORK"};
  for (const char* d : {"/WORK", "/UP", "/GOOD", "/BAD"}) {
    call.rules.board.push_back(dos_root + d);
  }
  std::vector<int64_t> plain_nanos, boxed_nanos;
  for (long i = 0; i < count; ++i) {
    for (PosixProgramRunner* runner : {&plain, &boxed}) {
      const int64_t start = MonotonicNanos();
      const ProgramResult result = runner->Run(call);
      const int64_t took = MonotonicNanos() - start;
      if (result.word != 0) {
        fprintf(stderr, "confine_loop: %s gave %u\n", argv[2], result.word);
        return 1;
      }
      (runner == &plain ? plain_nanos : boxed_nanos).push_back(took);
    }
  }
  const double plain_us = MedianMicros(plain_nanos);
  const double boxed_us = MedianMicros(boxed_nanos);
  printf("starts=%ld plain_us=%.1f confined_us=%.1f cost_us=%.1f abi=%d\n", count,
         plain_us, boxed_us, boxed_us - plain_us, confined.abi);
  for (const char* d : {"/WORK", "/UP", "/GOOD", "/BAD", "/TMP", ""}) {
    rmdir((root + d).c_str());
  }
  return 0;
}

}  // namespace zelm

int main(int argc, char** argv) { return zelm::Main(argc, argv); }
