/*
 * Exercises a DOS-style file system layered over POSIX host directories. Each test creates files,
 * directories, links or FIFOs on the host, calls methods on `fs_` or on a freshly started
 * `PosixDosFileSystem`, and checks both the DOS result codes and the host state that follows.
 * Startup picks the current drive from the process working directory. Each drive keeps its own
 * current directory, and the host working directory follows the current drive, so tests that call
 * `chdir` or start a second instance must select a drive again before relying on it. Work that
 * must not touch the test process, such as a private mount or a kill in mid-copy, runs in a child
 * through `RunInChild` or `fork`.
 */
#include "platform/posix_dos_filesystem.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dos_path.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_drives.h"

namespace zelm {
namespace {

using PosixDosStartTest = HostDrivesTest;
using PosixDosDirectoryTest = HostDrivesTest;
using PosixDosFileTest = HostDrivesTest;

// `Start` must run after the `chdir`, because it reads the process working directory. When roots
// nest, the deepest one wins: with the working directory at C("bbs/work/x"), the roots of drive 3
// and drive 5 both contain it, but drive 5's root C("bbs/work") is deeper, so drive 5 is chosen
// with directory "\x" rather than drive 3 with "\bbs\work\x".
TEST_F(PosixDosStartTest, CurrentDriveHoldsTheWorkingDirectoryDeepestRootWinning) {
  MakeHostDirectory(C("bbs"));
  MakeHostDirectory(C("bbs/work"));
  MakeHostDirectory(C("bbs/work/x"));
  std::string directory;

  ASSERT_EQ(chdir(C("bbs").c_str()), 0);
  std::string error;
  auto fs = PosixDosFileSystem::Start(drives_, &error);
  ASSERT_NE(fs, nullptr) << error;
  EXPECT_EQ(fs->CurrentDrive(), 3);
  EXPECT_EQ(fs->GetCurrentDirectory(0, &directory), kDosOk);
  EXPECT_EQ(directory, "\\bbs");
  // Drive 4 was never entered, so its directory is its root.
  EXPECT_EQ(fs->GetCurrentDirectory(4, &directory), kDosOk);
  EXPECT_EQ(directory, "\\");

  // The fixture's table is copied so that mapping drive 5 affects only this second instance.
  DriveTable nested = drives_;
  nested.Map(5, C("bbs/work"));
  ASSERT_EQ(chdir(C("bbs/work/x").c_str()), 0);
  fs = PosixDosFileSystem::Start(nested, &error);
  ASSERT_NE(fs, nullptr) << error;
  EXPECT_EQ(fs->CurrentDrive(), 5);
  EXPECT_EQ(fs->GetCurrentDirectory(0, &directory), kDosOk);
  EXPECT_EQ(directory, "\\x");
}

// With the working directory in no mapped root, `Start` returns null, and the error text names the
// offending directory so the cause can be seen.
TEST_F(PosixDosStartTest, WorkingDirectoryOutsideEveryDriveIsAnError) {
  ASSERT_EQ(chdir(temp_.path().c_str()), 0);
  std::string error;
  EXPECT_EQ(PosixDosFileSystem::Start(drives_, &error), nullptr);
  EXPECT_NE(error.find(temp_.path()), std::string::npos) << error;
}

// Changing directory on another drive also makes that drive current. Each drive remembers its own
// directory, and selecting a drive moves the host working directory to that drive's remembered
// place.
TEST_F(PosixDosDirectoryTest, EveryDriveKeepsItsOwnDirectoryAndTheHostFollows) {
  MakeHostDirectory(C("bbs"));
  MakeHostDirectory(C("bbs/up"));
  MakeHostDirectory(D("Work"));
  std::string directory;

  // Upper-case DOS names find lower-case host names. The stored directory takes the host spelling,
  // not the spelling that was asked for.
  ASSERT_EQ(fs_->ChangeDirectory("\\BBS\\UP"), kDosOk);
  EXPECT_EQ(fs_->GetCurrentDirectory(0, &directory), kDosOk);
  EXPECT_EQ(directory, "\\bbs\\up");  // in the host's spelling
  EXPECT_EQ(HostWorkingDirectory(), C("bbs/up"));

  // A lowercase drive letter and forward slashes are accepted. The call also switches the current
  // drive to 4.
  ASSERT_EQ(fs_->ChangeDirectory("d:/work"), kDosOk);
  EXPECT_EQ(fs_->CurrentDrive(), 4);
  EXPECT_EQ(HostWorkingDirectory(), D("Work"));
  EXPECT_EQ(fs_->GetCurrentDirectory(0, &directory), kDosOk);
  EXPECT_EQ(directory, "\\Work");
  EXPECT_EQ(fs_->GetCurrentDirectory(3, &directory), kDosOk);
  EXPECT_EQ(directory, "\\bbs\\up");

  ASSERT_EQ(fs_->SelectDrive(3), kDosOk);
  EXPECT_EQ(fs_->CurrentDrive(), 3);
  EXPECT_EQ(HostWorkingDirectory(), C("bbs/up"));
  // Drive 3 is current again, so ".." moves the host working directory along with the DOS one.
  ASSERT_EQ(fs_->ChangeDirectory(".."), kDosOk);
  EXPECT_EQ(HostWorkingDirectory(), C("bbs"));
  ASSERT_EQ(fs_->SelectDrive(4), kDosOk);
  EXPECT_EQ(HostWorkingDirectory(), D("Work"));

  // A relative path works from the drive's own directory.
  EXPECT_EQ(fs_->HostPath("C:up"), C("bbs/up"));
  // With no drive letter, the current drive 4 and its directory "\Work" are used. "C:up" is
  // resolved against drive 3's own directory instead.
  EXPECT_EQ(fs_->HostPath("file"), D("Work/file"));
}

// ".." at a drive root stays at the root. Every step above the root is dropped, so neither the
// stored directory nor a resolved host path can leave the mapped root.
TEST_F(PosixDosDirectoryTest, DotDotAtTheRootStaysThere) {
  MakeHostDirectory(C("bbs"));
  ASSERT_EQ(fs_->ChangeDirectory("\\..\\..\\bbs\\..\\.."), kDosOk);
  std::string directory;
  EXPECT_EQ(fs_->GetCurrentDirectory(0, &directory), kDosOk);
  EXPECT_EQ(directory, "\\");
  EXPECT_EQ(HostWorkingDirectory(), C(""));
  // Two ".." from the root are dropped, so the result stays below C("") instead of escaping it.
  EXPECT_EQ(fs_->HostPath("..\\..\\etc\\passwd"), C("etc/passwd"));
  EXPECT_EQ(fs_->HostPath("C:\\"), C(""));
  // "." is skipped and "bbs\.." cancels out, which leaves "\bbs".
  ASSERT_EQ(fs_->ChangeDirectory("bbs\\.\\..\\bbs"), kDosOk);
  EXPECT_EQ(HostWorkingDirectory(), C("bbs"));
}

// Each failed `ChangeDirectory` must leave both the current drive and the host working directory
// as they were, which the checks after the failures confirm.
TEST_F(PosixDosDirectoryTest, ChangeDirectoryNeedsADirectory) {
  WriteHostFile(C("file.txt"), "x");
  MakeHostDirectory(D("target"));
  // The link inside drive 3 points at a directory that lies under drive 4's root.
  ASSERT_EQ(symlink(D("target").c_str(), C("link").c_str()), 0);
  EXPECT_EQ(fs_->ChangeDirectory("file.txt"), kDosPathNotFound);
  EXPECT_EQ(fs_->ChangeDirectory("missing"), kDosPathNotFound);
  EXPECT_EQ(fs_->ChangeDirectory("missing\\deeper"), kDosPathNotFound);
  // Q is not mapped, so the result is an invalid drive rather than a missing path.
  EXPECT_EQ(fs_->ChangeDirectory("Q:\\"), kDosInvalidDrive);
  EXPECT_EQ(fs_->CurrentDrive(), 3);
  EXPECT_EQ(HostWorkingDirectory(), C(""));
  // A configured path may lead through a link.
  EXPECT_EQ(fs_->ChangeDirectory("LINK"), kDosOk);
  // The host working directory is the link's target, reached through the link.
  EXPECT_EQ(HostWorkingDirectory(), D("target"));
}

// `SelectDrive` refuses 0, 27 and the unmapped 1 alike. `GetCurrentDirectory` refuses the unmapped
// 26 even though it takes 0 to mean the current drive. None of these failures changes the current
// drive.
TEST_F(PosixDosDirectoryTest, SelectDriveRefusesUnmappedDrives) {
  EXPECT_EQ(fs_->SelectDrive(1), kDosInvalidDrive);
  EXPECT_EQ(fs_->SelectDrive(0), kDosInvalidDrive);
  EXPECT_EQ(fs_->SelectDrive(27), kDosInvalidDrive);
  std::string directory;
  EXPECT_EQ(fs_->GetCurrentDirectory(26, &directory), kDosInvalidDrive);
  EXPECT_EQ(fs_->CurrentDrive(), 3);
}

// An exact spelling is preferred. Without one, the first case-insensitive match in byte order
// wins: "UP" sorts before "Up" because 'P' (0x50) is below 'p' (0x70).
TEST_F(PosixDosDirectoryTest, NamesMatchCaseInsensitivelyExactSpellingFirst) {
  MakeHostDirectory(C("Up"));
  MakeHostDirectory(C("UP"));
  WriteHostFile(C("Up/ReadMe.Txt"), "");
  EXPECT_EQ(fs_->HostPath("\\UP"), C("UP"));
  EXPECT_EQ(fs_->HostPath("\\Up"), C("Up"));
  EXPECT_EQ(fs_->HostPath("\\up"), C("UP"));  // first in byte order
  // "uP" has no exact twin, so byte order picks "UP" again.
  EXPECT_EQ(fs_->HostPath("\\uP"), C("UP"));
  // Each component is matched on its own: "Up" exactly, then README.TXT against ReadMe.Txt.
  EXPECT_EQ(fs_->HostPath("\\Up\\README.TXT"), C("Up/ReadMe.Txt"));
  // What matches nothing keeps its spelling, so that it can be created.
  EXPECT_EQ(fs_->HostPath("\\New\\File.Txt"), C("New/File.Txt"));
  FileHandle handle = kInvalidHandle;
  // The existing directory "UP" is matched exactly, and the new file keeps the spelling it was
  // given.
  ASSERT_EQ(fs_->Create("\\UP\\NewFile.TXT", &handle), kDosOk);
  EXPECT_EQ(fs_->Close(handle), kDosOk);
  EXPECT_TRUE(HostExists(C("UP/NewFile.TXT")));
  // An all-lowercase name finds the file that was just created.
  ASSERT_EQ(fs_->Open("\\up\\newfile.txt", OpenMode::kRead, &handle), kDosOk);
  EXPECT_EQ(fs_->Close(handle), kDosOk);
}

// The host look-ups of what the work-tree walk does on one level: enter a
// subdirectory, search it, query a file there, and come back.
uint64_t LookUpsOfOneLevel(PosixDosFileSystem& fs) {
  // `resolution_lookups` counts host look-ups cumulatively, so the difference taken at the end is
  // the cost of this one level alone.
  const uint64_t before = fs.resolution_lookups();
  EXPECT_EQ(fs.ChangeDirectory(".\\NEXT"), kDosOk);
  SearchEntry entry;
  EXPECT_EQ(fs.FindFirst("*.*", kAttrDirectory, &entry), kDosOk);
  uint16_t attributes = 0;
  EXPECT_EQ(fs.GetAttributes(".\\F.TXT", &attributes), kDosOk);
  EXPECT_EQ(fs.ChangeDirectory(".."), kDosOk);
  return fs.resolution_lookups() - before;
}

// Trees of depth 1, 2, 50 and 200 are built under separate roots. If relative look-ups re-walked
// the path from the root, the count for the deeper trees would grow.
TEST_F(PosixDosDirectoryTest, RelativeLookUpsCostTheSameAtAnyDepth) {
  std::vector<uint64_t> lookups;
  for (int depth : {1, 2, 50, 200}) {
    std::string host = C("tree" + std::to_string(depth));
    std::string dos = "\\tree" + std::to_string(depth);
    MakeHostDirectory(host);
    for (int level = 0; level < depth; ++level) {
      host += "/D";
      dos += "\\D";
      MakeHostDirectory(host);
    }
    MakeHostDirectory(host + "/NEXT");
    WriteHostFile(host + "/NEXT/F.TXT", "f");
    ASSERT_EQ(fs_->ChangeDirectory(dos), kDosOk);
    lookups.push_back(LookUpsOfOneLevel(*fs_));
  }
  // Every count must equal the first one.
  EXPECT_EQ(lookups, std::vector<uint64_t>(lookups.size(), lookups.front()));
}

// Every relative path resolves, from a current directory entered through
// other spellings and a link, to the host path that the same path written
// from the root gives on a file system that has never left the root.
TEST_F(PosixDosDirectoryTest, RelativePathsResolveAsWrittenFromTheRoot) {
  // Both "Up" and "UP" exist, so spelling choice matters, and a link leads out of the BBS tree
  // into "target".
  for (const char* directory : {"BBS", "BBS/Up", "BBS/UP", "BBS/Up/Sub", "target",
                                "target/Inner", "BBS/Up/Sub/Deep"}) {
    MakeHostDirectory(C(directory));
  }
  WriteHostFile(C("BBS/Up/Sub/File.Txt"), "");
  WriteHostFile(C("target/Inner/Found.txt"), "");
  ASSERT_EQ(symlink(C("target").c_str(), C("BBS/Up/Sub/Link").c_str()), 0);
  ASSERT_EQ(fs_->ChangeDirectory("\\bbs\\up"), kDosOk);  // "UP", first in byte order
  // ".." leaves "UP"; "Up" then matches exactly, "SUB" matches "Sub", and "LINK" matches the
  // symbolic link.
  ASSERT_EQ(fs_->ChangeDirectory("..\\Up\\SUB\\LINK"), kDosOk);
  std::string current;
  ASSERT_EQ(fs_->GetCurrentDirectory(0, &current), kDosOk);
  // The stored directory keeps the link's name and the host spellings of the path taken, not the
  // path of the link's target.
  ASSERT_EQ(current, "\\BBS\\Up\\Sub\\Link");

  // The second instance is started from C("") so that its drive 3 stays at the root and serves as
  // the reference.
  ASSERT_EQ(chdir(C("").c_str()), 0);
  std::string error;
  std::unique_ptr<PosixDosFileSystem> from_root =
      PosixDosFileSystem::Start(drives_, &error);
  ASSERT_NE(from_root, nullptr) << error;
  ASSERT_EQ(fs_->SelectDrive(3), kDosOk);  // the host follows fs_ again

  for (const char* relative :
       {"", ".", "inner", "INNER\\FOUND.TXT", "inner\\new.txt", "missing\\x", "..",
        "..\\file.txt", "..\\FILE.TXT", "..\\deep", "..\\..\\..\\..\\..", "..\\..\\UP",
        "..\\..\\up\\x", "..\\..\\..\\target\\inner", ".\\..\\.\\Link\\Inner\\found.TXT",
        "..\\Link\\..\\Link"}) {
    // The relative path is appended to the absolute current directory. For "" this leaves a
    // trailing backslash, which must resolve to the directory itself.
    const std::string written_from_root = current + "\\" + relative;
    // Both instances must agree for every case. This covers ".." through the link and climbing
    // above the root, which the reference instance clamps.
    EXPECT_EQ(fs_->HostPath(relative), from_root->HostPath(written_from_root))
        << relative;
  }
}

// Drive 4 is made current so that the look-ups on drive 3 cannot be served from the host working
// directory.
TEST_F(PosixDosDirectoryTest, LookUpsAfterTheCurrentDirectoryWentAwayMatchFromTheRoot) {
  MakeHostDirectory(C("A"));
  MakeHostDirectory(C("A/B"));
  MakeHostDirectory(C("D"));
  ASSERT_EQ(fs_->ChangeDirectory("\\A\\B"), kDosOk);
  ASSERT_EQ(fs_->SelectDrive(4), kDosOk);
  uint16_t attributes = 0;

  // Renamed to another case: the DOS name still finds it.
  ASSERT_EQ(rename(C("A/B").c_str(), C("A/b").c_str()), 0);
  WriteHostFile(C("A/b/F.TXT"), "f");
  // Drive 3's directory "\A\B" is now spelled "A/b" on the host. It is still found
  // case-insensitively, and the file takes its host spelling.
  EXPECT_EQ(fs_->HostPath("C:f.txt"), C("A/b/F.TXT"));
  EXPECT_EQ(fs_->GetAttributes("C:f.txt", &attributes), kDosOk);

  // Gone: its names are kept as given, and "path not found" tells why.
  ASSERT_EQ(unlink(C("A/b/F.TXT").c_str()), 0);
  ASSERT_EQ(rmdir(C("A/b").c_str()), 0);
  // With nothing to match, the stored directory's spelling "B" and the name as written, "f.txt",
  // are kept.
  EXPECT_EQ(fs_->HostPath("C:f.txt"), C("A/B/f.txt"));
  // The directory is missing, so the answer is "path not found", not "file not found".
  EXPECT_EQ(fs_->GetAttributes("C:f.txt", &attributes), kDosPathNotFound);
  // ".." from the vanished directory still resolves through the names it had.
  EXPECT_EQ(fs_->HostPath("C:.."), C("A"));
  EXPECT_EQ(fs_->HostPath("C:..\\..\\d"), C("D"));

  // Back again, in the old spelling.
  MakeHostDirectory(C("A/B"));
  // Recreated in its former spelling, the directory is found again.
  WriteHostFile(C("A/B/G.TXT"), "g");
  EXPECT_EQ(fs_->GetAttributes("C:g.txt", &attributes), kDosOk);
  EXPECT_EQ(fs_->HostPath("C:g.txt"), C("A/B/G.TXT"));
}

// The current directory of the current drive is the one the process stands
// in. Removed, nothing is found in it; made again at its place, the new one
// is used, whether a name or a search asks first.
TEST_F(PosixDosDirectoryTest, TheDirectoryStoodInCountsAsGoneOnceRemoved) {
  // Drive 3 is current here, so the host working directory is the very directory that gets removed
  // and recreated.
  MakeHostDirectory(C("A"));
  WriteHostFile(C("A/F.TXT"), "f");
  ASSERT_EQ(fs_->ChangeDirectory("\\A"), kDosOk);
  uint16_t attributes = 0;
  SearchEntry entry;
  EXPECT_EQ(fs_->GetAttributes("f.txt", &attributes), kDosOk);

  ASSERT_EQ(unlink(C("A/F.TXT").c_str()), 0);
  ASSERT_EQ(rmdir(C("A").c_str()), 0);
  // Both a name look-up and a search report a missing path while the directory is gone.
  EXPECT_EQ(fs_->GetAttributes("f.txt", &attributes), kDosPathNotFound);
  EXPECT_EQ(fs_->FindFirst("*.*", 0, &entry), kDosPathNotFound);

  MakeHostDirectory(C("A"));
  WriteHostFile(C("A/G.TXT"), "g");
  // The recreated "A" is used, not the removed directory the process may still stand in.
  EXPECT_EQ(fs_->GetAttributes("g.txt", &attributes), kDosOk);
  EXPECT_EQ(fs_->Erase("g.txt"), kDosOk);
  EXPECT_FALSE(HostExists(C("A/G.TXT")));

  // Each round recreates "A". One round searches before erasing and the other erases by name
  // first, so both ways of asking must pick up the new directory.
  for (bool search_first : {true, false}) {
    ASSERT_EQ(fs_->ChangeDirectory("\\A"), kDosOk);
    // `rmdir` succeeds only because the previous erase left "A" empty.
    ASSERT_EQ(rmdir(C("A").c_str()), 0);
    MakeHostDirectory(C("A"));
    WriteHostFile(C("A/H.TXT"), "hh");
    if (search_first) {
      ASSERT_EQ(fs_->FindFirst("*.*", 0, &entry), kDosOk);
      EXPECT_EQ(entry.name, "H.TXT");
      EXPECT_EQ(entry.size, 2u);
    }
    EXPECT_EQ(fs_->Erase("h.txt"), kDosOk);
    EXPECT_FALSE(HostExists(C("A/H.TXT")));
  }
}

// Creating an existing directory and removing a non-empty one both report access denied. A missing
// parent reports path not found, and an unmapped drive reports invalid drive.
TEST_F(PosixDosDirectoryTest, MakeAndRemoveDirectories) {
  EXPECT_EQ(fs_->MakeDirectory("\\WORK"), kDosOk);
  EXPECT_TRUE(HostExists(C("WORK")));
  EXPECT_EQ(fs_->MakeDirectory("\\work"), kDosAccessDenied);  // exists already
  EXPECT_EQ(fs_->MakeDirectory("\\missing\\sub"), kDosPathNotFound);
  EXPECT_EQ(fs_->MakeDirectory("Q:\\x"), kDosInvalidDrive);
  WriteHostFile(C("WORK/file"), "");
  EXPECT_EQ(fs_->RemoveDirectory("\\work"), kDosAccessDenied);  // not empty
  ASSERT_EQ(unlink(C("WORK/file").c_str()), 0);
  EXPECT_EQ(fs_->RemoveDirectory("\\work"), kDosOk);
  EXPECT_FALSE(HostExists(C("WORK")));
  EXPECT_EQ(fs_->RemoveDirectory("\\work"), kDosPathNotFound);
}

// How the free-space figure of a private tmpfs compared, in the child that
// mounted it.
enum FreeSpaceCheck : int {
  // Zero means every step held. Each other value names the first step that failed, in the order
  // the steps run.
  kFigureHeld = 0,
  kNoNamespace,
  kNoMount,
  kNoStart,
  kFreeSpaceFailed,
  kNotStatvfs,
  kNotOverFourGiB,
};

// Mounts a tmpfs of 6 GiB at `root` (drive E:) in a mount namespace of this
// process's own, which nothing else writes to while the figure is read, and
// compares the drive's free space with statvfs. Larger than 4 GiB, so that a
// 32-bit figure would show; tmpfs takes no memory for the space it offers.
// Run in a child: the namespace, and the mount with it, goes when it ends.
int CheckFreeSpaceOfPrivateTmpfs(const DriveTable& host_drives, const std::string& root) {
  // Not root: a user namespace of its own gives the right to mount there.
  if (unshare(CLONE_NEWNS | (geteuid() == 0 ? 0 : CLONE_NEWUSER)) != 0)
    return kNoNamespace;
  // All mounts are made private first, so the tmpfs mount cannot propagate out of this namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return kNoNamespace;
  if (mount("zelm-free-space", root.c_str(), "tmpfs", 0, "size=6g") != 0) return kNoMount;
  DriveTable drives = host_drives;
  // Drive 5 (E:) is mapped to the mount point, so `FreeSpace(5)` measures the tmpfs.
  drives.Map(5, root);
  std::string error;
  auto fs = PosixDosFileSystem::Start(drives, &error);
  if (fs == nullptr) return kNoStart;
  uint64_t bytes = 0;
  if (fs->FreeSpace(5, &bytes) != kDosOk) return kFreeSpaceFailed;
  // Both factors are widened to 64 bits before multiplying, so the product cannot wrap. For
  // example, 1572864 blocks of 4096 bytes is 6 GiB.
  struct statvfs info {};
  if (statvfs(root.c_str(), &info) != 0 ||
      bytes != uint64_t{info.f_bavail} * uint64_t{info.f_frsize}) {
    return kNotStatvfs;
  }
  // 1 << 32 is 4 GiB. A figure above it proves that no 32-bit truncation took place.
  return bytes > uint64_t{1} << 32 ? kFigureHeld : kNotOverFourGiB;
}

TEST_F(PosixDosDirectoryTest, FreeSpaceIsStatvfsAsSixtyFourBits) {
  uint64_t bytes = 0;
  // The output parameter must be 64-bit at compile time, not only large at run time.
  static_assert(std::is_same_v<decltype(bytes), uint64_t>);
  EXPECT_EQ(fs_->FreeSpace(0, &bytes), kDosOk);
  // Drive 0 means the current drive. Drive 17 is unmapped.
  EXPECT_EQ(fs_->FreeSpace(17, &bytes), kDosInvalidDrive);

  const std::string root = C("quiet");
  MakeHostDirectory(root);
  // The child's return value comes back as `check`.
  const int check =
      RunInChild([&] { return CheckFreeSpaceOfPrivateTmpfs(drives_, root); });
  // The test is skipped only when an unprivileged run could not get a namespace or a mount. Any
  // other failure, or any failure as root, still fails the test.
  if (geteuid() != 0 && (check == kNoNamespace || check == kNoMount)) {
    GTEST_SKIP() << "neither root nor allowed a user namespace to mount a private tmpfs";
  }
  EXPECT_EQ(check, kFigureHeld) << "the check that failed, numbered as in FreeSpaceCheck";
}

// Every failed call below must return its specific DOS code and leave the host files untouched, as
// the checks at the end confirm.
TEST_F(PosixDosFileTest, ErrorCodesOfFailedOperations) {
  MakeHostDirectory(C("dir"));
  WriteHostFile(C("file"), "x");
  FileHandle handle = kInvalidHandle;
  uint16_t attributes = 0;
  EXPECT_EQ(fs_->Open("nofile.txt", OpenMode::kRead, &handle), kDosFileNotFound);
  // A failed open leaves the handle as it was.
  EXPECT_EQ(handle, kInvalidHandle);
  EXPECT_EQ(fs_->Open("\\nodir\\file.txt", OpenMode::kRead, &handle), kDosPathNotFound);
  // A regular file used as a directory gives "path not found".
  EXPECT_EQ(fs_->Open("file\\below", OpenMode::kRead, &handle), kDosPathNotFound);
  EXPECT_EQ(fs_->Open("dir", OpenMode::kRead, &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->Open("Q:file", OpenMode::kRead, &handle), kDosInvalidDrive);
  EXPECT_EQ(fs_->Create("dir", &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->Create("\\nodir\\new", &handle), kDosPathNotFound);
  // Appending does not create a file that is missing.
  EXPECT_EQ(fs_->OpenForAppend("nofile", &handle), kDosFileNotFound);
  EXPECT_EQ(fs_->Erase("nofile"), kDosFileNotFound);
  EXPECT_EQ(fs_->Erase("nodir\\nofile"), kDosPathNotFound);
  EXPECT_EQ(fs_->Erase("dir"), kDosAccessDenied);
  EXPECT_EQ(fs_->Erase("Q:\\file"), kDosInvalidDrive);
  EXPECT_EQ(fs_->GetAttributes("nofile", &attributes), kDosFileNotFound);
  EXPECT_EQ(fs_->GetAttributes("nodir\\x", &attributes), kDosPathNotFound);
  EXPECT_EQ(fs_->GetAttributes("Q:x", &attributes), kDosInvalidDrive);
  EXPECT_EQ(fs_->Rename("nofile", "other"), kDosFileNotFound);
  // An unmapped drive has no host path at all.
  EXPECT_EQ(fs_->HostPath("Q:\\x"), std::nullopt);
  // A NUL would cut the host path short and name "file".
  EXPECT_EQ(fs_->Erase(std::string("file\0.zip", 9)), kDosPathNotFound);
  ASSERT_EQ(fs_->Open("file", OpenMode::kRead, &handle), kDosOk);
  // Writing through a handle opened read-only is refused.
  EXPECT_EQ(fs_->Write(handle, "y"), kDosAccessDenied);  // opened for reading
  EXPECT_EQ(fs_->Close(handle), kDosOk);
  EXPECT_TRUE(HostExists(C("dir")));
  EXPECT_TRUE(HostExists(C("file")));
}

// Closed, foreign or never-issued handles all give `kDosInvalidHandle`.
TEST_F(PosixDosFileTest, InvalidHandlesGiveError6) {
  std::string line;
  uint16_t date = 0, time = 0;
  EXPECT_EQ(fs_->Close(kInvalidHandle), kDosInvalidHandle);
  EXPECT_EQ(fs_->Close(0), kDosInvalidHandle);  // standard input is not ours
  EXPECT_EQ(fs_->ReadLine(12345, 10, &line), kDosInvalidHandle);
  EXPECT_EQ(fs_->Write(12345, "x"), kDosInvalidHandle);
  EXPECT_EQ(fs_->GetFileDateTime(12345, &date, &time), kDosInvalidHandle);
  FileHandle handle = kInvalidHandle;
  ASSERT_EQ(fs_->Create("f", &handle), kDosOk);
  EXPECT_EQ(fs_->Close(handle), kDosOk);
  // A second close of the same handle is refused.
  EXPECT_EQ(fs_->Close(handle), kDosInvalidHandle);
}

// `Write` stores the bytes as given, with no line-end translation, and keeps NUL and high bytes: 5
// bytes plus 7 bytes make the 12 bytes read back.
TEST_F(PosixDosFileTest, CreateWriteAppendAndReadBack) {
  FileHandle handle = kInvalidHandle;
  ASSERT_EQ(fs_->Create("LOG.TXT", &handle), kDosOk);
  EXPECT_EQ(fs_->Write(handle, "one\r\n"), kDosOk);
  EXPECT_EQ(fs_->Close(handle), kDosOk);
  // The lowercase name finds "LOG.TXT", and appending adds after its existing bytes.
  ASSERT_EQ(fs_->OpenForAppend("log.txt", &handle), kDosOk);
  EXPECT_EQ(fs_->Write(handle, std::string("two\0\xB3\r\n", 7)), kDosOk);
  EXPECT_EQ(fs_->Close(handle), kDosOk);
  EXPECT_EQ(ReadHostFile(C("LOG.TXT")), std::string("one\r\ntwo\0\xB3\r\n", 12));

  // Create truncates.
  ASSERT_EQ(fs_->Create("log.txt", &handle), kDosOk);
  EXPECT_EQ(fs_->Close(handle), kDosOk);
  EXPECT_EQ(ReadHostFile(C("LOG.TXT")), "");
}

// `ReadLine` consumed "first\n", which is 6 bytes. A following `Write` must land at offset 6 and
// overwrite "second", wherever the read-ahead left the host file offset.
TEST_F(PosixDosFileTest, WriteAfterReadLineLandsWhereTheReaderStands) {
  WriteHostFile(C("f"), "first\nsecond\n");
  FileHandle handle = kInvalidHandle;
  ASSERT_EQ(fs_->Open("f", OpenMode::kReadWrite, &handle), kDosOk);
  std::string line;
  ASSERT_EQ(fs_->ReadLine(handle, 50, &line), kDosOk);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(fs_->Write(handle, "SECOND"), kDosOk);
  EXPECT_EQ(fs_->Close(handle), kDosOk);
  EXPECT_EQ(ReadHostFile(C("f")), "first\nSECOND\n");
}

// `max_chars` caps the kept characters of each line. `lines` lists the expected reads in order.
struct LineCase {
  std::string name;
  std::string content;
  size_t max_chars;
  std::vector<std::string> lines;  // then every further read is empty
};

TEST_F(PosixDosFileTest, ReadLineFollowsTheLineRules) {
  // Each case names the rule it checks. For example, with `max_chars` 5, "abcdefgh\n" gives
  // "abcde", the rest up to the line end is dropped, and the next read starts at "xyz".
  const LineCase cases[] = {
      {"crlf", "abc\r\ndef\r\n", 10, {"abc", "def"}},
      {"lf", "abc\ndef\n", 10, {"abc", "def"}},
      {"no final line end", "abc\ndef", 10, {"abc", "def"}},
      {"cr anywhere is dropped", "a\rb\r\r\nc\r", 10, {"ab", "c"}},
      {"1Ah ends a line and reading goes on",
       "ab\x1A"
       "cd\n\x1A\x1A"
       "e",
       10,
       {"ab", "cd", "", "", "e"}},
      {"empty lines", "\n\r\nx\n", 10, {"", "", "x"}},
      {"exactly max_chars leaves no line end behind",
       "abcde\nxyz\n",
       5,
       {"abcde", "xyz"}},
      {"exactly max_chars with crlf", "abcde\r\nxyz\r\n", 5, {"abcde", "xyz"}},
      {"longer line's rest dropped", "abcdefgh\nxyz\n", 5, {"abcde", "xyz"}},
      {"rest dropped up to 1Ah", "abcdefgh\x1Axyz", 5, {"abcde", "xyz"}},
      {"max zero keeps nothing", "abc\ndef\n", 0, {"", ""}},
      {"empty file", "", 10, {}},
      {"high bytes kept raw",
       std::string("\xB3\xC4\0z\n", 5),
       10,
       {std::string("\xB3\xC4\0z", 4)}},
  };
  // Each case rewrites the file and opens a fresh handle, so no read state carries over between
  // cases.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(C("lines"), c.content);
    FileHandle handle = kInvalidHandle;
    ASSERT_EQ(fs_->Open("lines", OpenMode::kRead, &handle), kDosOk);
    std::string line;
    for (const std::string& expected : c.lines) {
      ASSERT_EQ(fs_->ReadLine(handle, c.max_chars, &line), kDosOk);
      EXPECT_EQ(line, expected);
    }
    // Two reads past the end must both return "" and must overwrite the "stale" placeholder.
    for (int i = 0; i < 2; ++i) {
      line = "stale";
      ASSERT_EQ(fs_->ReadLine(handle, c.max_chars, &line), kDosOk);
      EXPECT_EQ(line, "");
    }
    EXPECT_EQ(fs_->Close(handle), kDosOk);
  }
}

// Once the end has been reached, bytes added to the file later are not read.
TEST_F(PosixDosFileTest, ReadLineStaysAtTheEndOnceItWasReached) {
  WriteHostFile(C("grows"), "a");
  FileHandle handle = kInvalidHandle;
  ASSERT_EQ(fs_->Open("grows", OpenMode::kRead, &handle), kDosOk);
  std::string line;
  ASSERT_EQ(fs_->ReadLine(handle, 10, &line), kDosOk);
  EXPECT_EQ(line, "a");
  WriteHostFile(C("grows"), "abc\nmore\n");
  ASSERT_EQ(fs_->ReadLine(handle, 10, &line), kDosOk);
  EXPECT_EQ(line, "");
  EXPECT_EQ(fs_->Close(handle), kDosOk);
}

// About 229 kB of lines of 8 to 12 bytes each. Each line must come out whole, whatever boundaries
// the reading falls on.
TEST_F(PosixDosFileTest, ReadLineAcrossManyBufferFills) {
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + "\r\n";
  WriteHostFile(C("big"), content);
  FileHandle handle = kInvalidHandle;
  ASSERT_EQ(fs_->Open("big", OpenMode::kRead, &handle), kDosOk);
  std::string line;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(fs_->ReadLine(handle, 80, &line), kDosOk);
    ASSERT_EQ(line, "line " + std::to_string(i));
  }
  ASSERT_EQ(fs_->ReadLine(handle, 80, &line), kDosOk);
  EXPECT_EQ(line, "");
  EXPECT_EQ(fs_->Close(handle), kDosOk);
}

// Mode 0444 alone must make every writing operation fail. Root's own open would ignore these
// permission bits, so a pass as root shows the refusal does not rest on the kernel's permission
// check.
TEST_F(PosixDosFileTest, ReadOnlyFilesCannotBeWrittenOrErasedEvenByRoot) {
  WriteHostFile(C("ro.txt"), "keep");
  ASSERT_EQ(chmod(C("ro.txt").c_str(), 0444), 0);
  FileHandle handle = kInvalidHandle;
  EXPECT_EQ(fs_->Open("RO.TXT", OpenMode::kReadWrite, &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->Create("ro.txt", &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->OpenForAppend("ro.txt", &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->Erase("ro.txt"), kDosAccessDenied);
  WriteHostFile(C("other"), "x");
  // Renaming onto a read-only file is refused and leaves its content in place.
  EXPECT_EQ(fs_->Rename("other", "ro.txt"), kDosAccessDenied);
  EXPECT_EQ(ReadHostFile(C("ro.txt")), "keep");
  ASSERT_EQ(fs_->Open("ro.txt", OpenMode::kRead, &handle), kDosOk);
  EXPECT_EQ(fs_->Close(handle), kDosOk);
  uint16_t attributes = 0;
  ASSERT_EQ(fs_->GetAttributes("ro.txt", &attributes), kDosOk);
  // The owner-write bit is clear and the file has no `user.DOSATTRIB` value, which gives read-only
  // plus archive.
  EXPECT_EQ(attributes, kAttrReadOnly | kAttrArchive);
}

TEST_F(PosixDosFileTest, ReadOnlyBitOfDosAttribProtectsAWritableFile) {
  // The test skips itself when the host file system keeps no user extended attributes.
  RequireUserXattrs();
  if (IsSkipped()) return;
  WriteHostFile(C("ro.txt"), "keep");
  // The file's mode stays writable, so only the attribute value can cause the refusals that
  // follow.
  ASSERT_TRUE(SetDosAttrib(C("ro.txt"), "0x21"));
  FileHandle handle = kInvalidHandle;
  EXPECT_EQ(fs_->Open("ro.txt", OpenMode::kReadWrite, &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->Erase("ro.txt"), kDosAccessDenied);
  EXPECT_EQ(ReadHostFile(C("ro.txt")), "keep");
}

// A FIFO and device nodes must be refused before any open is attempted, so no call blocks and no
// handle is issued.
TEST_F(PosixDosFileTest, SpecialFilesAreNeverOpened) {
  ASSERT_EQ(mkfifo(C("fifo").c_str(), 0666), 0);
  FileHandle handle = kInvalidHandle;
  // Opening a FIFO with no writer would block: every one of these must
  // return at once.
  EXPECT_EQ(fs_->Open("fifo", OpenMode::kRead, &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->Open("fifo", OpenMode::kReadWrite, &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->Create("fifo", &handle), kDosAccessDenied);
  EXPECT_EQ(fs_->OpenForAppend("FIFO", &handle), kDosAccessDenied);
  EXPECT_EQ(handle, kInvalidHandle);
  // Nobody has it open: a non-blocking writer finds no reader.
  int writer = open(C("fifo").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(writer, -1);
  EXPECT_EQ(errno, ENXIO);
  if (writer >= 0) close(writer);

  // /dev is mapped as E: to reach the character devices null and tty.
  drives_.Map(5, "/dev");
  std::string error;
  auto fs = PosixDosFileSystem::Start(drives_, &error);
  ASSERT_NE(fs, nullptr) << error;
  EXPECT_EQ(fs->Open("E:\\null", OpenMode::kRead, &handle), kDosAccessDenied);
  EXPECT_EQ(fs->Open("E:\\tty", OpenMode::kReadWrite, &handle), kDosAccessDenied);
}

// The modification time is packed in local time. A year before 1980 is raised to 1980 while the
// month, day and time are kept.
TEST_F(PosixDosFileTest, FileDateIsTheLocalModificationTimeClampedTo1980) {
  WriteHostFile(C("dated"), "x");
  struct Case {
    int year, month, day, hour, minute, second;
    uint16_t date, time;
  };
  const Case cases[] = {
      {2001, 2, 3, 4, 5, 6, PackDosDate(2001, 2, 3), PackDosTime(4, 5, 6)},
      {1975, 6, 15, 12, 0, 0, PackDosDate(1980, 6, 15), PackDosTime(12, 0, 0)},
      {1999, 12, 31, 23, 59, 58, PackDosDate(1999, 12, 31), PackDosTime(23, 59, 58)},
  };
  for (const Case& c : cases) {
    struct tm local {};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // A value of -1 lets `mktime` decide whether daylight saving applies on that date.
    local.tm_isdst = -1;
    // Both the access time and the modification time are set to the same moment.
    struct timeval times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimes(C("dated").c_str(), times), 0);
    FileHandle handle = kInvalidHandle;
    ASSERT_EQ(fs_->Open("dated", OpenMode::kRead, &handle), kDosOk);
    uint16_t date = 0, time = 0;
    EXPECT_EQ(fs_->GetFileDateTime(handle, &date, &time), kDosOk);
    EXPECT_EQ(date, c.date) << c.year;
    EXPECT_EQ(time, c.time) << c.year;
    EXPECT_EQ(fs_->Close(handle), kDosOk);
    SearchEntry entry;
    // A directory search reports the same packed date and time as the open handle.
    ASSERT_EQ(fs_->FindFirst("dated", 0, &entry), kDosOk);
    EXPECT_EQ(entry.date, c.date);
    EXPECT_EQ(entry.time, c.time);
  }
}

// Rename replaces an existing plain file, which keeps its host spelling "Old.Cfg", and removes the
// source name.
TEST_F(PosixDosFileTest, RenameReplacesAPlainFile) {
  WriteHostFile(C("new"), "new");
  WriteHostFile(C("Old.Cfg"), "old");
  ASSERT_EQ(fs_->Rename("NEW", "old.cfg"), kDosOk);
  EXPECT_EQ(ReadHostFile(C("Old.Cfg")), "new");
  EXPECT_FALSE(HostExists(C("new")));
  MakeHostDirectory(C("dir"));
  WriteHostFile(C("x"), "x");
  // A directory as the target is refused, and the source stays in place.
  EXPECT_EQ(fs_->Rename("x", "dir"), kDosAccessDenied);
  EXPECT_TRUE(HostExists(C("x")));
  MakeHostDirectory(D("sub"));
  // Renaming may move a file to another drive and into a directory matched case-insensitively.
  ASSERT_EQ(fs_->Rename("x", "D:\\SUB\\y"), kDosOk);
  EXPECT_EQ(ReadHostFile(D("sub/y")), "x");
}

// The link shares the inode of the source. An existing target gives `kDosFileExists` and keeps its
// content.
TEST_F(PosixDosFileTest, HardLinkIsASecondNameOfTheSameFileAndNeverReplaces) {
  WriteHostFile(C("Game.Zip"), "game");
  ASSERT_EQ(fs_->MakeHardLink("GAME.ZIP", "SECOND.ZIP"), kDosOk);
  struct stat first {
  }, second{};
  ASSERT_EQ(stat(C("Game.Zip").c_str(), &first), 0);
  ASSERT_EQ(stat(C("SECOND.ZIP").c_str(), &second), 0);
  EXPECT_EQ(first.st_ino, second.st_ino);
  WriteHostFile(C("TAKEN"), "taken");
  EXPECT_EQ(fs_->MakeHardLink("GAME.ZIP", "TAKEN"), kDosFileExists);
  EXPECT_EQ(ReadHostFile(C("TAKEN")), "taken");
  MakeHostDirectory(C("dir"));
  // A directory cannot be hard-linked. A missing source gives "file not found".
  EXPECT_EQ(fs_->MakeHardLink("DIR", "DIR2"), kDosAccessDenied);
  EXPECT_EQ(fs_->MakeHardLink("MISSING", "M2"), kDosFileNotFound);
}

// The copy has its own inode and the full 200000 bytes. An existing target is refused with
// `kDosFileExists` and left intact.
TEST_F(PosixDosFileTest, CopyToNewFileMakesAnIndependentFileAndNeverReplaces) {
  const std::string bytes(200000, 'z');
  WriteHostFile(C("Game.Zip"), bytes);
  ASSERT_EQ(fs_->CopyToNewFile("GAME.ZIP", "COPY.ZIP"), kDosOk);
  EXPECT_EQ(ReadHostFile(C("COPY.ZIP")), bytes);
  struct stat first {
  }, second{};
  ASSERT_EQ(stat(C("Game.Zip").c_str(), &first), 0);
  ASSERT_EQ(stat(C("COPY.ZIP").c_str(), &second), 0);
  EXPECT_NE(first.st_ino, second.st_ino);
  WriteHostFile(C("TAKEN"), "taken");
  EXPECT_EQ(fs_->CopyToNewFile("GAME.ZIP", "TAKEN"), kDosFileExists);
  EXPECT_EQ(ReadHostFile(C("TAKEN")), "taken");
  // Copying from a symbolic link fails and leaves nothing under the new name.
  ASSERT_EQ(symlink(C("Game.Zip").c_str(), C("link").c_str()), 0);
  EXPECT_NE(fs_->CopyToNewFile("LINK", "FROMLINK"), kDosOk);
  EXPECT_FALSE(HostExists(C("FROMLINK")));
}

// The copies a killed run was making, by their temporary names.
std::vector<std::string> CopyTemporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // `rfind` starting at position 0 matches only when the name begins with the prefix.
    if (name.rfind(".zelmor-copy-", 0) == 0) found.push_back(name);
  }
  return found;
}

// Killed (SIGKILL) while it copies, a run leaves nothing under the new name,
// only a temporary one; the next copy into that directory removes it.
TEST_F(PosixDosFileTest, CopyKilledMidwayLeavesNoTruncatedFileUnderItsName) {
  {
    // The file is 512 MiB, so the copy lasts long enough to be caught in progress.
    const std::string block(1 << 20, 'b');
    const int fd = open(C("BIG.ZIP").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 512; ++i) {
      ASSERT_EQ(write(fd, block.data(), block.size()),
                static_cast<ssize_t>(block.size()));
    }
    close(fd);
  }
  // Only the forked child is killed. The test process keeps `fs_` and checks the result.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // `_exit` ends the child without running the test framework's teardown.
  if (child == 0) _exit(fs_->CopyToNewFile("BIG.ZIP", "ZLM00001.ZIP") == kDosOk ? 0 : 1);
  bool copying = false;
  // Polling is bounded at 20000 × 500 µs, which is 10 s, and waits for a temporary file to appear.
  for (int i = 0; i < 20000 && !copying; ++i) {
    copying = !CopyTemporaries(C("")).empty();
    if (!copying) usleep(500);
  }
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(copying) << "the copy was never seen at work";
  // Death by signal proves the kill came before the copy could finish.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before the kill";
  EXPECT_FALSE(HostExists(C("ZLM00001.ZIP")));
  // Exactly the one temporary file of the killed run remains.
  EXPECT_EQ(CopyTemporaries(C("")).size(), 1u);

  WriteHostFile(C("SMALL.ZIP"), "small");
  // The next copy into the same directory removes the leftover temporary.
  ASSERT_EQ(fs_->CopyToNewFile("SMALL.ZIP", "ZLM00001.ZIP"), kDosOk);
  EXPECT_EQ(ReadHostFile(C("ZLM00001.ZIP")), "small");
  EXPECT_EQ(CopyTemporaries(C("")), std::vector<std::string>{});
}

TEST_F(PosixDosFileTest, SymbolicLinksAreToldFromWhatTheyPointTo) {
  WriteHostFile(C("plain"), "x");
  ASSERT_EQ(symlink(C("plain").c_str(), C("link").c_str()), 0);
  ASSERT_EQ(symlink(C("nowhere").c_str(), C("dangling").c_str()), 0);
  bool link = true;
  ASSERT_EQ(fs_->IsSymbolicLink("PLAIN", &link), kDosOk);
  EXPECT_FALSE(link);
  ASSERT_EQ(fs_->IsSymbolicLink("LINK", &link), kDosOk);
  EXPECT_TRUE(link);
  // A dangling link is still reported as a link, so the test is on the link itself, not on its
  // target.
  ASSERT_EQ(fs_->IsSymbolicLink("C:\\DANGLING", &link), kDosOk);
  EXPECT_TRUE(link);
  // A name that does not exist gives "file not found" rather than false.
  EXPECT_EQ(fs_->IsSymbolicLink("MISSING", &link), kDosFileNotFound);
}

// Only the entries directly in the directory count. A file in a subdirectory does not, while a
// hidden file, a name containing a backslash and a link to a directory all do.
TEST_F(PosixDosFileTest, HoldsFilesCountsEverythingButDirectories) {
  struct Case {
    const char* name;
    std::vector<std::string> directories;
    std::string file;  // made in "tree" when not empty
    std::string link;  // a symbolic link made in "tree" when not empty
    bool holds;
  };
  const Case cases[] = {
      {"empty", {}, "", "", false},
      {"only directories", {"a", "a/b"}, "", "", false},
      {"a file below only", {"a"}, "a/f", "", false},
      {"a file", {}, "f", "", true},
      {"a hidden file", {}, ".f", "", true},
      {"a name no DOS path can spell", {}, "a\\b", "", true},
      {"a link to a directory", {}, "", "to_dir", true},
  };
  for (const Case& c : cases) {
    // The tree is rebuilt from nothing for each case.
    std::filesystem::remove_all(C("tree"));
    MakeHostDirectory(C("tree"));
    for (const std::string& dir : c.directories) MakeHostDirectory(C("tree/" + dir));
    if (!c.file.empty()) WriteHostFile(C("tree/" + c.file), "x");
    if (!c.link.empty()) {
      // The link points at a directory, and it must count as a file rather than be followed.
      ASSERT_EQ(symlink(C("").c_str(), C("tree/" + c.link).c_str()), 0);
    }
    // The flag starts at the opposite of the expected value, so the call must set it.
    bool holds = !c.holds;
    ASSERT_EQ(fs_->HoldsFiles("C:\\TREE", &holds), kDosOk) << c.name;
    EXPECT_EQ(holds, c.holds) << c.name;
  }
  bool holds = true;
  // A missing directory gives "path not found".
  EXPECT_EQ(fs_->HoldsFiles("C:\\MISSING", &holds), kDosPathNotFound);
}

}  // namespace
}  // namespace zelm
