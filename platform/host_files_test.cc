/*
 * Checks PosixHostFiles on a real directory: each test builds files in its own TempDir with
 * WriteHostFile, symlink, mkfifo, chmod or utimensat, calls the class, then reads the outcome back
 * with Look, ReadHostFile, HostExists or stat. Cases cover Look not following links, case-blind
 * lookup, copying, moving on one and across two file systems, and Replace.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

class HostFilesTest : public ::testing::Test {
 protected:
  TempDir temp_;
  PosixHostFiles files_;
};

TEST_F(HostFilesTest, LooksWithoutFollowingLinks) {
  WriteHostFile(temp_.Join("f"), "abc");
  // The target is relative, so it resolves beside the link and points at f; Look must still report
  // the link itself.
  ASSERT_EQ(symlink("f", temp_.Join("link").c_str()), 0);
  ASSERT_EQ(mkfifo(temp_.Join("fifo").c_str(), 0600), 0);
  EXPECT_EQ(files_.Look(temp_.Join("f")).kind, HostFileKind::kRegular);
  EXPECT_EQ(files_.Look(temp_.Join("f")).size, 3u);
  EXPECT_EQ(files_.Look(temp_.Join("link")).kind, HostFileKind::kLink);
  EXPECT_EQ(files_.Look(temp_.path()).kind, HostFileKind::kDirectory);
  EXPECT_EQ(files_.Look(temp_.Join("fifo")).kind, HostFileKind::kOther);
  EXPECT_EQ(files_.Look(temp_.Join("none")).kind, HostFileKind::kMissing);
}

TEST_F(HostFilesTest, NamesIgnoringCase) {
  WriteHostFile(temp_.Join("Game.Zip"), "");
  WriteHostFile(temp_.Join("other.zip"), "");
  // The result holds the name as spelled on disk, not as asked for; other.zip differs in more than
  // case and is left out.
  EXPECT_EQ(files_.NamesIgnoringCase(temp_.path(), "GAME.ZIP"),
            std::vector<std::string>{"Game.Zip"});
  EXPECT_EQ(files_.NamesIgnoringCase(temp_.path(), "none.zip"),
            std::vector<std::string>{});
  EXPECT_EQ(files_.NamesIgnoringCase(temp_.Join("nodir"), "x"),
            std::vector<std::string>{});
}

TEST_F(HostFilesTest, CopyKeepsBytesAndDateAndRefusesWhatIsNoPlainFile) {
  // The length is given so the NUL and FF bytes stay in: six letters, NUL, FF and five more make
  // 13.
  const std::string bytes("binary\0\xff data", 13);
  WriteHostFile(temp_.Join("up"), bytes);
  // utimensat takes the access time first and the modification time second; the second carries
  // nanoseconds, so the comparison below also checks the sub-second part.
  const struct timespec old_times[2] = {{631152000, 0}, {631152000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, temp_.Join("up").c_str(), old_times, 0), 0);
  std::string error;
  ASSERT_TRUE(files_.CopyFile(temp_.Join("up"), temp_.Join("copy"), &error)) << error;
  EXPECT_EQ(ReadHostFile(temp_.Join("copy")), bytes);
  EXPECT_EQ(files_.Look(temp_.Join("copy")).modified_ns,
            files_.Look(temp_.Join("up")).modified_ns);
  EXPECT_FALSE(files_.CopyFile(temp_.Join("up"), temp_.Join("copy"), &error))
      << "an existing file is never overwritten";

  ASSERT_EQ(symlink("up", temp_.Join("link").c_str()), 0);
  ASSERT_EQ(mkfifo(temp_.Join("fifo").c_str(), 0600), 0);
  // Without the non-blocking open, opening the FIFO for reading with no writer would hang here,
  // and the link must be refused rather than followed to up; a refused copy leaves no target file.
  for (const char* name : {"link", "fifo"}) {
    error.clear();
    EXPECT_FALSE(files_.CopyFile(temp_.Join(name),
                                 temp_.Join(std::string(name) + ".copy"), &error))
        << name;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(HostExists(temp_.Join(std::string(name) + ".copy"))) << name;
  }
}

TEST_F(HostFilesTest, MoveNeverOverwrites) {
  ASSERT_EQ(mkdir(temp_.Join("bad").c_str(), 0755), 0);
  WriteHostFile(temp_.Join("bad/a b.zip"), "older");
  WriteHostFile(temp_.Join("bad/a b.zip.1"), "older too");
  WriteHostFile(temp_.Join("a b.zip"), "newer");
  std::string moved_to, error;
  ASSERT_TRUE(
      files_.MoveInto(temp_.Join("a b.zip"), temp_.Join("bad"), &moved_to, &error))
      << error;
  // a b.zip and a b.zip.1 are taken, so the first free suffix is .2; the space in the name goes
  // through unchanged.
  EXPECT_EQ(moved_to, temp_.Join("bad/a b.zip.2"));
  EXPECT_EQ(ReadHostFile(temp_.Join("bad/a b.zip")), "older");
  EXPECT_EQ(ReadHostFile(temp_.Join("bad/a b.zip.2")), "newer");
  EXPECT_FALSE(HostExists(temp_.Join("a b.zip")));
  EXPECT_FALSE(files_.MoveInto(temp_.Join("gone"), temp_.Join("bad"), &moved_to, &error));
  EXPECT_FALSE(files_.MoveInto(temp_.Join("bad/a b.zip"), temp_.Join("nowhere"),
                               &moved_to, &error));
  // Both failed moves, missing source and missing directory, leave the source where it was.
  EXPECT_TRUE(HostExists(temp_.Join("bad/a b.zip"))) << "a failed move leaves the file";
}

// /dev/shm is a file system of its own on Linux: the move copies.
TEST_F(HostFilesTest, MoveAcrossFileSystemsCopiesWholeThenRemoves) {
  struct stat here {
  }, there{};
  // The test needs a writable /dev/shm on another device than the temporary directory.
  if (stat("/dev/shm", &there) != 0 || stat(temp_.path().c_str(), &here) != 0 ||
      here.st_dev == there.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to move to";
  }
  char dir[] = "/dev/shm/zelm-move-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  WriteHostFile(temp_.Join("up.zip"), "payload");
  chmod(temp_.Join("up.zip").c_str(), 0640);
  std::string moved_to, error;
  const bool moved = files_.MoveInto(temp_.Join("up.zip"), dir, &moved_to, &error);
  EXPECT_TRUE(moved) << error;
  EXPECT_EQ(ReadHostFile(moved_to), "payload");
  struct stat st {};
  EXPECT_EQ(stat(moved_to.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(HostExists(temp_.Join("up.zip")));
  unlink(moved_to.c_str());
  // rmdir succeeds only on an empty directory, so it proves no partial copy remained beside the
  // moved file.
  EXPECT_EQ(rmdir(dir), 0) << "no temporary file is left behind";
}

TEST_F(HostFilesTest, ReplaceKeepsPermissionsAndLeavesNoTemporary) {
  WriteHostFile(temp_.Join("up.zip"), "old");
  chmod(temp_.Join("up.zip").c_str(), 0604);
  WriteHostFile(temp_.Join("new"), "stamped");
  // Left by a killed run whose process id came round again.
  const std::string stale = temp_.Join(".zelmcheck-" + std::to_string(getpid()) + "-0");
  WriteHostFile(stale, "stale");
  std::string error;
  ASSERT_TRUE(files_.Replace(temp_.Join("up.zip"), temp_.Join("new"), &error)) << error;
  EXPECT_EQ(ReadHostFile(stale), "stale");
  EXPECT_EQ(ReadHostFile(temp_.Join("up.zip")), "stamped");
  struct stat st {};
  ASSERT_EQ(stat(temp_.Join("up.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_FALSE(files_.Replace(temp_.Join("none"), temp_.Join("new"), &error));
  EXPECT_FALSE(files_.Replace(temp_.Join("up.zip"), temp_.Join("missing"), &error));
  EXPECT_EQ(ReadHostFile(temp_.Join("up.zip")), "stamped")
      << "a failed replace keeps the file";
  unlink(stale.c_str());
  // new is still listed because Replace copies the source's bytes rather than moving the file.
  EXPECT_EQ(HostNames(temp_.path()), (std::vector<std::string>{"new", "up.zip"}))
      << "no temporary left";
}

}  // namespace
}  // namespace zelm
