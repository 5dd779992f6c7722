/*
 * Tests for stop clean-up: emptying a directory with system calls only, taking a registered
 * directory and tree once, and killing a child's whole process group. Tests that run the clean-up
 * or end the program do so inside a child process started by RunInChild, so that the process-wide
 * registrations and the exit stay out of the test runner. The parent then checks the host files
 * the child left behind.
 */
#include "platform/stop_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/child_temp_directory.h"
#include "platform/program_exit.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// On common file systems, a link count of 2 means there are no subdirectories. The rmdir is the
// real test, since it succeeds only on an empty directory. The directory is then made again, with
// mode 0700.
bool IsEmptyDirectory(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_nlink == 2 && rmdir(path.c_str()) == 0 && mkdir(path.c_str(), 0700) == 0;
}

TEST(EmptyDirectoryNowTest, RemovesEverythingInsideAndNothingOutside) {
  TempDir temp;
  const std::string work = temp.Join("work");
  const std::string outside = temp.Join("outside");
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  // This file lies outside the emptied tree and is reached only through links. It must survive
  // with its content.
  WriteHostFile(outside + "/keep.txt", "mine");

  WriteHostFile(work + "/a.txt", "a");
  WriteHostFile(work + "/.hidden", "h");
  ASSERT_EQ(mkdir((work + "/sub").c_str(), 0755), 0);
  WriteHostFile(work + "/sub/b.txt", "b");
  ASSERT_EQ(mkdir((work + "/sub/locked").c_str(), 0755), 0);
  WriteHostFile(work + "/sub/locked/c.txt", "c");
  // A directory with mode 0 cannot be listed or emptied until its mode is changed.
  ASSERT_EQ(chmod((work + "/sub/locked").c_str(), 0), 0);  // as an archive may carry it
  ASSERT_EQ(mkdir((work + "/readonly").c_str(), 0755), 0);
  WriteHostFile(work + "/readonly/d.txt", "d");
  // With mode 0500, entries can be listed but not removed until write permission is granted.
  ASSERT_EQ(chmod((work + "/readonly").c_str(), 0500), 0);
  // Links to a directory and to a file must be removed themselves, never followed into "outside".
  ASSERT_EQ(symlink(outside.c_str(), (work + "/to_dir").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (work + "/sub/to_file").c_str()), 0);
  // A FIFO must be unlinked without being opened, since opening it would block.
  ASSERT_EQ(mkfifo((work + "/fifo").c_str(), 0600), 0);
  // Deeper than a descriptor a level would allow in a small limit.
  std::string deep = work + "/deep";
  // Making 120 nested levels tests a depth at which keeping one open descriptor per level could
  // run out in a small descriptor limit.
  for (int level = 0; level < 120; ++level) {
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    deep += "/d";
  }
  WriteHostFile(deep.substr(0, deep.size() - 2) + "/bottom.txt", "x");

  EXPECT_TRUE(EmptyDirectoryNow(work.c_str()));
  EXPECT_TRUE(IsEmptyDirectory(work));
  EXPECT_TRUE(HostExists(outside + "/keep.txt"));
  std::ifstream kept(outside + "/keep.txt");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "mine");
}

TEST(EmptyDirectoryNowTest, MissingDirectoryIsNoSuccess) {
  TempDir temp;
  EXPECT_FALSE(EmptyDirectoryNow(temp.Join("none").c_str()));
  // Emptying a directory that is already empty counts as success.
  EXPECT_TRUE(EmptyDirectoryNow(temp.path().c_str()));  // already empty
}

TEST(StopCleanupTest, DirectoryRegisteredLastIsTheOneEmptied) {
  TempDir temp;
  const std::string first = temp.Join("first"), second = temp.Join("second");
  ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
  WriteHostFile(first + "/f", "x");
  WriteHostFile(second + "/s", "x");
  ASSERT_EQ(RunInChild([&] {
              SetDirectoryToEmptyOnStop(first);
              SetDirectoryToEmptyOnStop(second);
              RunStopCleanup();
              // Taken once: a second clean-up finds nothing registered.
              WriteHostFile(second + "/again", "x");
              RunStopCleanup();
              return 0;
            }),
            0);
  EXPECT_TRUE(HostExists(first + "/f"));
  EXPECT_FALSE(HostExists(second + "/s"));
  EXPECT_TRUE(HostExists(second + "/again"));
  // 5000 bytes does not fit in the 4096-byte buffer, so the call is rejected.
  EXPECT_FALSE(SetDirectoryToEmptyOnStop(std::string(5000, 'x')));
}

// The children's TMPDIR goes whole on a stop and on an exit that skips the
// destructors.
TEST(StopCleanupTest, ChildTempDirectoryGoesAtEveryEnd) {
  TempDir temp;
  // The same check runs for the three ways of ending: a stop clean-up, ExitProgram and FatalStop.
  for (const char* end : {"stop", "exit", "fatal"}) {
    SCOPED_TRACE(end);
    const std::string noted = temp.Join(std::string("made-") + end);
    const std::string how = end;
    ASSERT_EQ(RunInChild([&] {
                std::string error;
                auto made = ChildTempDirectory::Create(temp.path(), "t", &error);
                if (!made) return 1;
                // The child writes its temporary path to a file outside that path, so the parent
                // can check afterwards that the path is gone.
                WriteHostFile(noted, made->path());
                // A non-empty subdirectory makes sure the whole tree is removed, not just an empty
                // directory.
                if (mkdir((made->path() + "/sub").c_str(), 0700) != 0) return 2;
                WriteHostFile(made->path() + "/sub/file", "x");
                if (how == "stop") RunStopCleanup();
                if (how == "exit") ExitProgram(0);
                if (how == "fatal") FatalStop("", 0);
                return 0;
              }),
              0);
    const std::string path = ReadHostFile(noted);
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(HostExists(path));
  }
}

TEST(StopCleanupTest, EndProcessGroupKillsTheWholeGroup) {
  TempDir temp;
  const std::string pids = temp.Join("pids");
  auto pause_for_ever = [] {
    for (;;) pause();
    return 0;
  };
  const pid_t leader = StartInChild([&] {
    // setsid makes the leader's process id its group id, which is what EndProcessGroup expects to
    // be given.
    setsid();
    // The member is started after setsid, so it is in the leader's new group.
    WriteHostFile(pids, std::to_string(StartInChild(pause_for_ever)));
    return pause_for_ever();
  });
  ASSERT_GT(leader, 0);
  while (!HostExists(pids)) usleep(1000);
  // The file can exist before its content is written. The short sleep gives the write time to
  // finish before the pid is read.
  usleep(10000);
  std::ifstream in(pids);
  pid_t member = 0;
  in >> member;
  ASSERT_GT(member, 0);
  EXPECT_TRUE(EndProcessGroup(leader));
  // EndProcessGroup already reaped the leader, so waitpid finds no such child and returns -1.
  EXPECT_EQ(waitpid(leader, nullptr, WNOHANG), -1);  // reaped already
  // The member is gone (or a zombie awaiting its new parent).
  std::ifstream stat("/proc/" + std::to_string(member) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The field after the ") " in /proc/<pid>/stat is the state, and Z means a zombie. An empty line
  // means the process is gone completely.
  EXPECT_TRUE(line.empty() || line.find(") Z ") != std::string::npos) << line;
  // A group of 0 or less is refused without calling kill.
  EXPECT_FALSE(EndProcessGroup(0));
}

}  // namespace
}  // namespace zelm
