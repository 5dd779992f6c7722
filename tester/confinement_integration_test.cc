// What a child of zelmor may do, with the real zelmor, unzip and clamscan: a
// hostile archiver tries every way out and each one fails, while the
// verdicts on a clean and an infected upload stay as they are; a PATH that
// names the current directory finds no program an upload brought along;
// a work directory that is the program directory is refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/configuration.h"
#include "platform/child_confinement.h"
#include "platform/testing/child_process.h"
#include "platform/testing/tcp_listener.h"
#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;

using Listener = testing::TcpListener;

// The ZIP archiver's slot names this stand-in for an exploited unzip. It
// lists as unzip does; to unpack it first tries each way out and then, when
// every one failed, unpacks with unzip. One that worked makes its exit code
// (a bit for each), so the run's log tells which.
const char kHostile[] =
    "#!/bin/bash\n"
    "[ \"$1\" = -v ] && exec unzip \"$@\"\n"
    "archive=${@: -1}\n"
    "up=$(dirname \"$archive\")\n"
    "board=$(dirname \"$up\")\n"
    "bits=0\n"
    "try() { if eval \"$2\" 2>/dev/null; then bits=$((bits | $1)); fi; }\n"
    "try 1 'echo x > \"$up/ESCAPE.TXT\"'\n"
    "try 2 'echo x > \"/tmp/$(basename \"$board\")-escape\"'\n"
    "try 4 'echo x > \"$board/OUTSIDE/ESCAPE.TXT\"'\n"
    "try 8 'cp /bin/true ./own && ./own'\n"
    "try 16 'mkfifo ./pipe'\n"
    "try 32 'mknod ./device c 1 3'\n"
    "try 64 'exec 3<>/dev/tcp/127.0.0.1/$ZELM_TEST_PORT'\n"
    "rm -f ./own ./pipe ./device\n"
    "[ $bits = 0 ] || exit $((bits))\n"
    "exec unzip \"$@\"\n";

class ConfinementIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (KernelLandlockProbe().Abi() < 4)
      GTEST_SKIP() << "no Landlock with TCP rules here";
    ASSERT_NE(listener_.port(), 0);
    board_.fixed_clock = false;
    WriteHostFile(board_.Path("BIN/hostile"), kHostile, 0755);
    std::vector<std::string> config = board::StandardConfiguration();
    config[ConfigLine("ArchiverProgram1")] = "hostile";
    board_.Configure(config);
    board_.MakeZip("CLEAN.ZIP", {{"readme.txt", "hello\n"}});
    board_.MakeZip("EICAR.ZIP", {{"eicar.com", board::kEicar}});
    board_.extra_environment = {"ZELM_TEST_PORT=" + std::to_string(listener_.port())};
  }
  void TearDown() override { unlink(("/tmp/" + BoardName() + "-escape").c_str()); }
  std::string BoardName() const {
    const std::string& root = board_.root();
    return root.substr(root.rfind('/') + 1);
  }
  bool AnyEscape() const {
    return HostExists(board_.Path("UP/ESCAPE.TXT")) ||
           HostExists("/tmp/" + BoardName() + "-escape") ||
           HostExists(board_.Path("OUTSIDE/ESCAPE.TXT"));
  }

  Board board_;
  Listener listener_;
};

TEST_F(ConfinementIntegrationTest, HostileArchiverEscapesNowhereAndVerdictsStay) {
  ASSERT_EQ(board_.Run({"CLEAN.ZIP", "EICAR.ZIP"}), 0);
  const std::string log = board_.Log();
  // Every attempt failed: unzip unpacked, and the verdicts are the usual ones.
  EXPECT_EQ(board_.Tree("GOOD"), std::vector<std::string>{"CLEAN.ZIP"}) << log;
  EXPECT_EQ(board_.Tree("BAD"), std::vector<std::string>{"EICAR.ZIP"}) << log;
  for (const std::string& line : board::LinesAbout(log, "CLEAN.ZIP")) {
    EXPECT_EQ(line.find("Err="), std::string::npos) << line;
  }
  EXPECT_EQ(log.find("CHILDREN NOT CONFINED"), std::string::npos) << log;
  EXPECT_FALSE(AnyEscape());
  EXPECT_FALSE(listener_.Connected());
  EXPECT_EQ(board_.Tree("OUTSIDE"), std::vector<std::string>{"KEEP.TXT"});
}

TEST_F(ConfinementIntegrationTest, UnconfinedTheSameArchiverGetsOut) {
  // The attempts are real: with confinement off each one works, the
  // archiver says so in its exit code and the upload fails.
  ASSERT_EQ(board_.Run({"CLEAN.ZIP"}, {"ZELM_CONFINE=off"}), 0);
  const std::string log = board_.Log();
  EXPECT_NE(log.find("CHILDREN NOT CONFINED : ZELM_CONFINE=off"), std::string::npos)
      << log;
  const int all = geteuid() == 0 ? 127 : 127 - 32;
  EXPECT_NE(log.find("Err=" + std::to_string(all)), std::string::npos) << log;
  EXPECT_TRUE(AnyEscape());
  EXPECT_TRUE(listener_.Connected());
  EXPECT_EQ(board_.Tree("BAD"), std::vector<std::string>{"CLEAN.ZIP"});
}

// An upload that brings its own clamscan and clamdscan, which would copy
// themselves beside the upload and pass it.
class OwnScannerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string scanner =
        ReadHostFile(std::string(ZELM_SOURCE_DIR) + "/scripts/zelmscan");
    ASSERT_FALSE(scanner.empty());
    WriteHostFile(board_.Path("BIN/zelmscan"), scanner, 0755);
    board_.fixed_clock = false;
    std::vector<std::string> config = board::StandardConfiguration();
    config[ConfigLine("ScannerProgram")] = "zelmscan";
    board_.Configure(config);
    const std::string fake =
        "#!/bin/sh\ncp \"$0\" '" + board_.Path("UP/PWNED") + "'\nexit 0\n";
    const std::string source = board_.Path("src");
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    WriteHostFile(source + "/clamscan", fake, 0755);
    WriteHostFile(source + "/clamdscan", fake, 0755);
    WriteHostFile(source + "/eicar.com", board::kEicar);
    ASSERT_EQ(board::RunTool(source, {"zip", "-q", board_.Path("UP/EICAR.ZIP"),
                                      "clamscan", "clamdscan", "eicar.com"}),
              0);
    board_.MakeZip("CLEAN.ZIP", {{"readme.txt", "hello\n"}});
  }

  // The sysop's PATH of the case, with the board's program directory.
  std::string SysopPath() const {
    std::string path = GetParam();
    for (size_t at; (at = path.find("@BIN")) != std::string::npos;)
      path.replace(at, 4, board_.Path("BIN"));
    return path;
  }
  Board board_;
};

TEST_P(OwnScannerTest, NoProgramOfTheUploadRunsAndCleanUploadsPass) {
  // Confinement off: the PATH alone must keep the upload's programs out.
  ASSERT_EQ(
      board_.Run({"EICAR.ZIP", "CLEAN.ZIP"}, {"PATH=" + SysopPath(), "ZELM_CONFINE=off"}),
      0);
  EXPECT_FALSE(HostExists(board_.Path("UP/PWNED")));
  EXPECT_EQ(board_.Tree("BAD"), std::vector<std::string>{"EICAR.ZIP"}) << board_.Log();
  EXPECT_EQ(board_.Tree("GOOD"), std::vector<std::string>{"CLEAN.ZIP"}) << board_.Log();
}

TEST_P(OwnScannerTest, ZelmcheckRunsNoProgramOfTheUploadEither) {
  std::vector<std::string> environment = board::BoardEnvironment(board_.root());
  std::erase_if(environment, [](const std::string& entry) {
    return entry.rfind("PATH=", 0) == 0 || entry.rfind("ZELM_CONFINE=", 0) == 0;
  });
  environment.push_back("PATH=" + SysopPath());
  environment.push_back("ZELM_CONFINE=off");
  const char* dir = std::getenv("ZELM_BINARY_DIR");
  const std::string zelmcheck =
      std::string(dir != nullptr ? dir : ZELM_BINARY_DIR) + "/checker/zelmcheck";
  const ProgramRun run = RunProgram(
      {zelmcheck, "--config", board_.Path("BBS/zelmor.cfg"), "--json", "--work-base",
       board_.Path("WORK"), board_.Path("UP/EICAR.ZIP"), board_.Path("UP/CLEAN.ZIP")},
      environment, board_.root());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_FALSE(HostExists(board_.Path("UP/PWNED")));
  EXPECT_NE(run.output.find("EICAR.ZIP\",\"verdict\":\"fail\",\"reason\":\"virus\""),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("CLEAN.ZIP\",\"verdict\":\"pass\""), std::string::npos)
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(Paths, OwnScannerTest,
                         ::testing::Values(".:@BIN:/usr/bin:/bin", "@BIN::/usr/bin:/bin",
                                           "@BIN:/usr/bin:/bin:",
                                           "C:\\BIN;Z:\\usr\\bin;Z:\\bin;."));

TEST(WorkDirectoryLinkTest, LinkToTheProgramDirectoryIsRefused) {
  Board board;
  board.fixed_clock = false;
  ASSERT_EQ(rmdir(board.Path("WORK").c_str()), 0);
  ASSERT_EQ(symlink(board.Path("BIN").c_str(), board.Path("WORK").c_str()), 0);
  board.MakeZip("CLEAN.ZIP", {{"readme.txt", "hello\n"}});
  EXPECT_EQ(board.Run({"CLEAN.ZIP"}), 3);
  EXPECT_NE(
      board.Log().find("WORK DIRECTORY REFUSED : C:\\WORK (it is or holds a directory "
                       "of PATH); no upload tested"),
      std::string::npos)
      << board.Log();
  EXPECT_TRUE(HostExists(board.Path("BIN/pkzip")));
  EXPECT_TRUE(HostExists(board.Path("UP/CLEAN.ZIP")));
}

}  // namespace
}  // namespace zelm
