/*
 * Exercises the inotify watch against real temporary directories: UP is watched, and ELSEWHERE is
 * outside the watch, serving as the source of a move and the home of the state file. The tests
 * cover events for closed and moved-in files, the change-time scan, versions and stamps, stop
 * signals handled inside a child process, and the error for a missing directory.
 */
#include "platform/posix_file_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

class PosixFileWatchTest : public ::testing::Test {
 protected:
  // Both directories are made fresh for each test.
  void SetUp() override {
    ASSERT_EQ(mkdir(temp_.Join("UP").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(temp_.Join("ELSEWHERE").c_str(), 0755), 0);
  }
  TempDir temp_;
};

// What was written and closed, or moved in, comes as a full path; a
// directory made there does not.
TEST_F(PosixFileWatchTest, NewFilesComeAsTheyAreClosedOrMovedIn) {
  std::string error;
  std::unique_ptr<FileWatch> watch = StartPosixFileWatch({temp_.Join("UP")}, &error);
  ASSERT_NE(watch, nullptr) << error;
  WriteHostFile(temp_.Join("UP/written.zip"), "w");
  WriteHostFile(temp_.Join("ELSEWHERE/moved.zip"), "m");
  ASSERT_EQ(rename(temp_.Join("ELSEWHERE/moved.zip").c_str(),
                   temp_.Join("UP/moved.zip").c_str()),
            0);
  // This directory makes no event, since neither close-after-write nor moved-in fires for a mkdir.
  ASSERT_EQ(mkdir(temp_.Join("UP/subdir").c_str(), 0755), 0);
  const int64_t before = watch->NowNs();
  const WatchEvents events = watch->Wait(5000);
  EXPECT_FALSE(events.stop);
  EXPECT_EQ(events.error, "");
  // Paths arrive in the order the events happened. The file written in ELSEWHERE gives no event,
  // and the one moved from there in does.
  EXPECT_EQ(events.paths, (std::vector<std::string>{temp_.Join("UP/written.zip"),
                                                    temp_.Join("UP/moved.zip")}));
  EXPECT_GE(events.taken_at_ns, before);
  // The trailing slash still matches by device and inode.
  EXPECT_TRUE(watch->Watches(temp_.Join("UP/")));
  EXPECT_FALSE(watch->Watches(temp_.Join("ELSEWHERE")));
  // Wait(0) returns at once, and the first Wait drained the queue.
  EXPECT_EQ(watch->Wait(0).paths, std::vector<std::string>{}) << "each event once";
}

// An upload keeps its sender's modification time; its change time is the
// arrival's, and that is what the look at start goes by.
TEST_F(PosixFileWatchTest, ChangedSinceGoesByTheChangeTime) {
  std::string error;
  std::unique_ptr<FileWatch> watch = StartPosixFileWatch({temp_.Join("UP")}, &error);
  ASSERT_NE(watch, nullptr) << error;
  const int64_t before = watch->NowNs() - 1'000'000'000;
  WriteHostFile(temp_.Join("UP/old-dated.zip"), "x");
  // Setting the times also sets the change time to now, so the file still counts as changed after
  // before.
  SetHostDate(temp_.Join("UP/old-dated.zip"), 2020, 6, 1);
  ASSERT_EQ(mkdir(temp_.Join("UP/dir").c_str(), 0755), 0);
  EXPECT_EQ(watch->ChangedSince(temp_.Join("UP"), before, &error),
            std::vector<std::string>{temp_.Join("UP/old-dated.zip")});
  // A minute ahead of now, nothing has changed.
  EXPECT_EQ(
      watch->ChangedSince(temp_.Join("UP"), watch->NowNs() + 60'000'000'000, &error),
      std::vector<std::string>{});
  // With no time every entry counts except the directory, which leaves the one file.
  EXPECT_EQ(watch->ChangedSince(temp_.Join("UP"), std::nullopt, &error).size(), 1u);
  EXPECT_EQ(error, "");
  const std::optional<FileVersion> version =
      watch->VersionOf(temp_.Join("UP/old-dated.zip"));
  ASSERT_TRUE(version.has_value());
  EXPECT_GE(version->changed_ns, before);
  EXPECT_FALSE(watch->VersionOf(temp_.Join("UP/none")).has_value());

  const std::string state = temp_.Join("ELSEWHERE/state");
  EXPECT_FALSE(watch->ReadStamp(state).has_value());
  // The state file did not exist before; WriteStamp creates it, and ReadStamp gives back the same
  // nanoseconds.
  ASSERT_TRUE(watch->WriteStamp(state, 1'600'000'000'123'456'789, &error)) << error;
  EXPECT_EQ(watch->ReadStamp(state), 1'600'000'000'123'456'789);
}

// A stop signal is read by the wait, never delivered: the watch ends
// between two files. In a child, since it changes the signal mask.
TEST_F(PosixFileWatchTest, AStopSignalEndsTheWait) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const int status = RunInChild([&] {
      std::string error;
      std::unique_ptr<FileWatch> watch = StartPosixFileWatch({temp_.Join("UP")}, &error);
      // Exit codes 90 and 91 tell the failing step apart from success (0).
      if (!watch) return 90;
      // The signal is blocked, so it stays pending instead of ending the child, and Wait finds it
      // on the signalfd.
      kill(getpid(), signal_number);
      const WatchEvents events = watch->Wait(5000);
      return events.stop ? 0 : 91;
    });
    EXPECT_EQ(status, 0) << signal_number;
  }
}

TEST_F(PosixFileWatchTest, AMissingDirectoryIsAnError) {
  std::string error;
  EXPECT_EQ(StartPosixFileWatch({temp_.Join("NOPE")}, &error), nullptr);
  // The error names the directory that could not be watched.
  EXPECT_NE(error.find("NOPE"), std::string::npos) << error;
}

}  // namespace
}  // namespace zelm
