#include "platform/posix_work_directory_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/run_settings.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

using Lock = WorkDirectoryHost::Lock;

// A held directory is waited for in steps of at most 100 ms, to the wait's
// end and not a moment beyond it, on the host's clock.
TEST(PosixWorkDirectoryHostTest, WaitsForAHeldDirectoryAsLongAsItMay) {
  TempDir temp;
  const std::string work = temp.Join("work");
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  SystemClock system;
  PosixWorkDirectoryHost holder(system, std::chrono::milliseconds(0));
  const int held = open(work.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  FakeClock clock;
  const int64_t start = clock.MonotonicMicros();
  PosixWorkDirectoryHost waiter(clock, std::chrono::milliseconds(250));
  EXPECT_FALSE(waiter.WaitForLock(work));
  EXPECT_EQ(clock.MonotonicMicros() - start, 250'000);
  EXPECT_EQ(clock.pauses(), (std::vector<int64_t>{100'000, 100'000, 50'000}));
  close(held);
}

TEST(PosixWorkDirectoryHostTest, ResolvesLinksAndDots) {
  TempDir temp;
  const std::string real = temp.Join("real");
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(symlink(real.c_str(), temp.Join("link").c_str()), 0);
  SystemClock clock;
  PosixWorkDirectoryHost host(clock, kLockWaitByDefault);
  const std::optional<std::string> expected = host.Resolve(real);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(host.Resolve(temp.Join("link")), expected);
  EXPECT_EQ(host.Resolve(temp.Join("link/../real/.")), expected);
  EXPECT_EQ(host.Resolve(temp.Join("missing")), std::nullopt);
  EXPECT_TRUE(host.IsWritable(real));
}

TEST(PosixWorkDirectoryHostTest, OneRunHoldsTheDirectoryAndTheOtherWaits) {
  TempDir temp;
  const std::string work = temp.Join("work");
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  // A run of another process, started before the lock is taken (a child
  // forked while we hold it would hold it too), waits until we let go.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = StartInChild([&] {
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1) return 2;
    SystemClock clock;
    PosixWorkDirectoryHost other(clock, std::chrono::seconds(20));
    if (other.TryLock(work) != Lock::kBusy) return 3;
    return other.WaitForLock(work) ? 0 : 1;
  });
  ASSERT_GT(pid, 0);
  SystemClock clock;
  PosixWorkDirectoryHost first(clock, kLockWaitByDefault);
  PosixWorkDirectoryHost second(clock, std::chrono::milliseconds(0));
  ASSERT_EQ(first.TryLock(work), Lock::kTaken);
  EXPECT_EQ(second.TryLock(work), Lock::kBusy);
  EXPECT_FALSE(second.WaitForLock(work));
  // A lock is not a file: nothing was made in the directory.
  struct stat st {};
  ASSERT_EQ(stat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  ASSERT_EQ(write(ready[1], "x", 1), 1);
  usleep(300000);
  first.Release();
  EXPECT_EQ(WaitForChild(pid).exit_code, 0);
  EXPECT_EQ(second.TryLock(work), Lock::kTaken);
  EXPECT_EQ(second.TryLock(temp.Join("missing")), Lock::kFailed);
  close(ready[0]);
  close(ready[1]);
}

TEST(PosixWorkDirectoryHostTest, MakesTheDirectoryPrivate) {
  TempDir temp;
  const std::string work = temp.Join("work");
  ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
  ASSERT_EQ(chmod(work.c_str(), 02777), 0);
  SystemClock clock;
  PosixWorkDirectoryHost host(clock, kLockWaitByDefault);
  EXPECT_TRUE(host.MakePrivate(work));
  struct stat st {};
  ASSERT_EQ(stat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(host.TryLock(work), Lock::kTaken);
  ASSERT_EQ(chmod(work.c_str(), 0755), 0);
  EXPECT_TRUE(host.MakePrivate(work));  // through the held directory
  ASSERT_EQ(stat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace zelm
