/*
 * Runs the purge on a work directory stocked with read-only and permission-less entries, links
 * leading outside, a fifo and sixty nested levels. Each test checks that the work directory ends
 * empty while the outside tree keeps its contents and modes. The root-only tests hand the tree to
 * kNobody and purge in a child process under that identity, where a root-owned subdirectory is the
 * one thing that cannot go.
 */
#include "platform/posix_dos_purge.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/testing/child_process.h"
#include "platform/testing/host_drives.h"

namespace zelm {
namespace {

using PosixDosPurgeTest = HostDrivesTest;

// Directory names inside `path` (lstat-free: just the listing).
size_t CountEntries(const std::string& path) {
  size_t count = 0;
  // A path that cannot be opened counts as zero entries.
  if (DIR* listing = opendir(path.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") ++count;
    }
    closedir(listing);
  }
  return count;
}

// What an unfriendly archive leaves in the work directory.
void FillWorkDirectory(const std::string& work, const std::string& outside) {
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  WriteHostFile(outside + "/precious", "keep me");
  ASSERT_EQ(chmod((outside + "/precious").c_str(), 0640), 0);
  WriteHostFile(work + "/.hidden", "dot file");
  WriteHostFile(work + "/readonly", "ro");
  ASSERT_EQ(chmod((work + "/readonly").c_str(), 0444), 0);
  ASSERT_EQ(mkdir((work + "/locked").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((work + "/locked/inner").c_str(), 0755), 0);
  WriteHostFile(work + "/locked/inner/deep", "");
  WriteHostFile(work + "/locked/file", "");
  // inner loses its permissions first: once locked has mode 0, inner can no longer be reached by
  // path.
  ASSERT_EQ(chmod((work + "/locked/inner").c_str(), 0), 0);
  ASSERT_EQ(chmod((work + "/locked").c_str(), 0), 0);
  // A purge that followed these links would empty or re-permission the outside tree.
  ASSERT_EQ(symlink(outside.c_str(), (work + "/outlink").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/precious").c_str(), (work + "/filelink").c_str()), 0);
  ASSERT_EQ(mkfifo((work + "/fifo").c_str(), 0666), 0);
  std::string nested = work;
  // Sixty levels deep; the purge holds only the deepest directory open and climbs back through
  // "..".
  for (int depth = 0; depth < 60; ++depth) {
    nested += "/n";
    ASSERT_EQ(mkdir(nested.c_str(), 0755), 0);
  }
  WriteHostFile(nested + "/bottom", "");
}

void ExpectOutsideUntouched(const std::string& outside) {
  struct stat st {};
  ASSERT_EQ(stat(outside.c_str(), &st), 0);
  // The purge gives directories S_IRWXU, so a link it followed would leave outside at 0700 instead
  // of 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(ReadHostFile(outside + "/precious"), "keep me");
  ASSERT_EQ(stat((outside + "/precious").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(PosixDosPurgeTest, EmptiesTheWorkDirectoryAndNothingElse) {
  FillWorkDirectory(C("work"), D("outside"));
  if (HasFatalFailure()) return;
  ASSERT_EQ(fs_->PurgeDirectoryContents("\\WORK"), kDosOk);
  EXPECT_TRUE(HostExists(C("work")));
  EXPECT_EQ(CountEntries(C("work")), 0u);
  ExpectOutsideUntouched(D("outside"));
}

TEST_F(PosixDosPurgeTest, MissingDirectoryAndInvalidDrive) {
  EXPECT_EQ(fs_->PurgeDirectoryContents("\\nothere"), kDosPathNotFound);
  EXPECT_EQ(fs_->PurgeDirectoryContents("Q:\\work"), kDosInvalidDrive);
}

// Runs `body` in a child process as user and group `id`; its exit status.
int RunAs(uid_t id, const std::function<int()>& body) {
  return RunInChild([&] {
    // setgid comes first, because after setuid the process may no longer change its group; 99
    // marks a failed switch.
    if (setgid(id) != 0 || setuid(id) != 0) return 99;
    return body();
  });
}

void ChownTree(const std::string& path, uid_t id) {
  // lchown changes the links themselves, so nothing outside changes owner; recursion only enters
  // real directories as lstat reports them.
  ASSERT_EQ(lchown(path.c_str(), id, id), 0);
  if (DIR* listing = opendir(path.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st {};
      ASSERT_EQ(lstat(child.c_str(), &st), 0);
      if (S_ISDIR(st.st_mode)) {
        ChownTree(child, id);
      } else {
        ASSERT_EQ(lchown(child.c_str(), id, id), 0);
      }
    }
    closedir(listing);
  }
}

// A sysop runs the tester as an ordinary user: it must still get into the
// permission-less directories that an archive made.
TEST_F(PosixDosPurgeTest, OrdinaryUserOpensPermissionLessDirectories) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the tree to another user";
  // The temporary directory is opened to others so kNobody can reach the work directory.
  ASSERT_EQ(chmod(temp_.path().c_str(), 0755), 0);
  FillWorkDirectory(C("work"), D("outside"));
  if (HasFatalFailure()) return;
  // Directories are searchable before permissions go, so chown can reach them.
  ASSERT_EQ(chmod(C("work/locked").c_str(), 0755), 0);
  ASSERT_EQ(chmod(C("work/locked/inner").c_str(), 0755), 0);
  ChownTree(C("work"), kNobody);
  // Permissions go again after the chown, so the purge meets mode-0 directories it owns and must
  // re-permission them itself.
  ASSERT_EQ(chmod(C("work/locked/inner").c_str(), 0), 0);
  ASSERT_EQ(chmod(C("work/locked").c_str(), 0), 0);
  std::string work = C("work");
  // The child's exit status is the DOS error number of the purge.
  EXPECT_EQ(RunAs(kNobody,
                  [&] { return int{DosErrorNumber(PurgeHostDirectoryContents(work))}; }),
            DosErrorNumber(kDosOk));
  EXPECT_EQ(CountEntries(C("work")), 0u);
  ExpectOutsideUntouched(D("outside"));
}

TEST_F(PosixDosPurgeTest, ReportsWhatCouldNotBeRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the tree to another user";
  ASSERT_EQ(chmod(temp_.path().c_str(), 0755), 0);
  MakeHostDirectory(C("work"));
  MakeHostDirectory(C("work/foreign"));
  WriteHostFile(C("work/foreign/stuck"), "");
  WriteHostFile(C("work/loose"), "");
  ASSERT_EQ(lchown(C("work").c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(lchown(C("work/loose").c_str(), kNobody, kNogroup), 0);
  // "foreign" stays root's: the purge cannot change its permissions.
  std::string work = C("work");
  // kNobody can list root's "foreign" but not unlink "stuck" in it, so that first failure, EACCES,
  // becomes kDosAccessDenied.
  EXPECT_EQ(RunAs(kNobody,
                  [&] { return int{DosErrorNumber(PurgeHostDirectoryContents(work))}; }),
            DosErrorNumber(kDosAccessDenied));
  // A failure does not stop the purge: "loose" is still removed.
  EXPECT_FALSE(HostExists(C("work/loose")));  // the rest still goes
  EXPECT_TRUE(HostExists(C("work/foreign/stuck")));
}

}  // namespace
}  // namespace zelm
