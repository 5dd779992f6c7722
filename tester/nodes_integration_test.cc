// Several nodes of one board sharing a zelmor.cfg, and so a work directory:
// each run holds it from its check to its end, the others wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;

// Starts zelmor C:\BBS with the uploads for node `node`, its screen log and
// caller's line its own; the pid.
pid_t StartNode(const Board& b, int node, const std::vector<std::string>& uploads,
                const std::vector<std::string>& extra = {}) {
  const std::string tag = std::to_string(node);
  std::vector<std::string> words = {board::ZelmorPath(), "C:\\BBS"};
  words.insert(words.end(), uploads.begin(), uploads.end());
  ProgramStart start;
  start.argv = words;
  start.environment = board::BoardEnvironment(b.root());
  start.environment.push_back("ZELM_PORT_3F8=" + b.Path("caller" + tag + ".txt"));
  start.environment.push_back("ZELM_SCREEN_LOG=" + b.Path("screen" + tag + ".log"));
  start.environment.insert(start.environment.end(), extra.begin(), extra.end());
  start.directory = b.root();
  return StartProgram(start);
}

// A scanner slow enough that the runs overlap: every directory takes a while.
void UseSlowScanner(Board& b) {
  WriteHostFile(b.Path("BIN/slowscan"), "#!/bin/sh\nsleep 0.25\nexec clamscan \"$@\"\n");
  ASSERT_EQ(chmod(b.Path("BIN/slowscan").c_str(), 0755), 0);
  std::vector<std::string> config = board::StandardConfiguration();
  config[ConfigLine("ScannerProgram")] = "slowscan";
  b.Configure(config);
}

class NodesIntegrationTest : public ::testing::TestWithParam<int> {};

TEST_P(NodesIntegrationTest, ConcurrentRunsJudgeEveryUploadRight) {
  const int nodes = GetParam();
  Board b;
  UseSlowScanner(b);
  for (int node = 1; node <= nodes; ++node) {
    const std::string tag = std::to_string(node);
    b.MakeZip("CLEAN" + tag + ".ZIP",
              {{"a.txt", "fine " + tag + "\n"}, {"sub/b.txt", "b\n"}});
    b.MakeZip("VIRUS" + tag + ".ZIP",
              {{"x.txt", "x\n"}, {"sub/eicar.com", board::kEicar}});
  }
  std::vector<pid_t> runs;
  for (int node = 1; node <= nodes; ++node) {
    const std::string tag = std::to_string(node);
    runs.push_back(StartNode(b, node, {"VIRUS" + tag + ".ZIP", "CLEAN" + tag + ".ZIP"}));
  }
  for (pid_t run : runs) EXPECT_EQ(WaitProgram(run), 0);
  int waited = 0;
  for (int node = 1; node <= nodes; ++node) {
    const std::string tag = std::to_string(node);
    EXPECT_TRUE(HostExists(b.Path("GOOD/CLEAN" + tag + ".ZIP"))) << b.Log();
    EXPECT_TRUE(HostExists(b.Path("BAD/VIRUS" + tag + ".ZIP"))) << b.Log();
    if (ReadHostFile(b.Path("screen" + tag + ".log"))
            .find("ExecutionWindow: Waiting for the work directory ...") !=
        std::string::npos) {
      ++waited;
    }
  }
  // The first takes it at once; the others (started together) wait in turn.
  EXPECT_GE(waited, 1);
  EXPECT_TRUE(b.Tree("WORK").empty());
}

INSTANTIATE_TEST_SUITE_P(Nodes, NodesIntegrationTest, ::testing::Values(2, 3));

TEST(NodesLockTest, RunThatCannotGetTheWorkDirectoryIsRefusedAfterItsWait) {
  Board b;
  b.MakeZip("CLEAN.ZIP", {{"a.txt", "fine\n"}});
  // Another node holds the work directory and keeps it.
  const int held = open(b.Path("WORK").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(WaitProgram(StartNode(b, 1, {"CLEAN.ZIP"}, {"ZELM_LOCK_WAIT=0.3"})), 3);
  close(held);
  EXPECT_TRUE(HostExists(b.Path("UP/CLEAN.ZIP")));
  const std::string screen = ReadHostFile(b.Path("screen1.log"));
  EXPECT_NE(screen.find("ExecutionWindow: Waiting for the work directory ..."),
            std::string::npos);
  EXPECT_NE(
      b.Log().find("WORK DIRECTORY REFUSED : C:\\WORK (another run keeps it in use)"),
      std::string::npos)
      << b.Log();
  // Nothing was made in it for the lock.
  EXPECT_TRUE(b.Tree("WORK").empty());
}

}  // namespace
}  // namespace zelm
