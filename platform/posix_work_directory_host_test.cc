#include "platform/posix_work_directory_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/testing/child_process.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

using Lock = WorkDirectoryHost::Lock;

TEST(PosixWorkDirectoryHostTest, LockWaitComesFromTheEnvironment) {
  EXPECT_EQ(PosixWorkDirectoryHost(Environment{}).LockWait(), kDefaultLockWait);
  EXPECT_EQ(PosixWorkDirectoryHost(Environment({"ZELM_LOCK_WAIT=0"})).LockWait(), 0);
  EXPECT_EQ(PosixWorkDirectoryHost(Environment({"ZELM_LOCK_WAIT=12"})).LockWait(), 12);
  EXPECT_EQ(PosixWorkDirectoryHost(Environment({"ZELM_LOCK_WAIT=1m"})).LockWait(),
            kDefaultLockWait);
}

TEST(PosixWorkDirectoryHostTest, ResolvesLinksAndDots) {
  TempDir temp;
  const std::string real = temp.Join("real");
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(symlink(real.c_str(), temp.Join("link").c_str()), 0);
  PosixWorkDirectoryHost host(Environment{});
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
    PosixWorkDirectoryHost other(Environment{{"ZELM_LOCK_WAIT=20"}});
    if (other.TryLock(work) != Lock::kBusy) return 3;
    return other.WaitForLock(work) ? 0 : 1;
  });
  ASSERT_GT(pid, 0);
  PosixWorkDirectoryHost first(Environment{});
  PosixWorkDirectoryHost second(Environment{{"ZELM_LOCK_WAIT=0"}});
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
  PosixWorkDirectoryHost host(Environment{});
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
