// The built zelmcheck as a watcher over an upload directory, with real
// files arriving as a BBS's FTP server or ENiGMA½ leaves them: written and
// closed, moved in, many at once, and while the watcher was down.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config/configuration.h"
#include "platform/testing/child_process.h"
#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;

std::string ZelmcheckPath() {
  const char* dir = std::getenv("ZELM_BINARY_DIR");
  return std::string(dir != nullptr ? dir : ZELM_BINARY_DIR) + "/checker/zelmcheck";
}

size_t CountLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"TMP", "FILES", "REJECTED", "STAGE"}) {
      ASSERT_EQ(mkdir(b_.Path(dir).c_str(), 0755), 0) << dir;
    }
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      WaitProgram(pid_);
    }
  }

  // Starts the watcher; it is ready once it wrote its state stamp.
  void StartWatcher(const std::string& tag) {
    ProgramStart start;
    start.argv = {ZelmcheckPath(),  "--json",    "--watch",
                  b_.Path("FILES"), "--bad-dir", b_.Path("REJECTED")};
    start.environment = board::BoardEnvironment(b_.root());
    start.environment.push_back("ZELMOR_CONFIG=" + b_.Path("BBS/zelmor.cfg"));
    start.environment.push_back("TMPDIR=" + b_.Path("TMP"));
    if (unconfined_) start.environment.push_back("ZELM_CONFINE=off");
    start.directory = b_.Path("BBS");
    out_ = b_.Path(tag + ".out");
    start.output = out_;
    start.error = b_.Path(tag + ".err");
    pid_ = StartProgram(start);
    ASSERT_GT(pid_, 0);
  }

  // Waits until the watcher wrote `count` lines (at most a minute).
  std::string WaitForLines(size_t count) {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
      text = ReadHostFile(out_);
      if (CountLines(text) >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return text;
  }

  bool WaitForState() {
    for (int i = 0; i < 1500; ++i) {
      if (HostExists(b_.Path("REJECTED/.zelmcheck-watch"))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int Stop() {
    kill(pid_, SIGTERM);
    const int status = WaitProgram(pid_);
    pid_ = -1;
    return status;
  }

  // The JSON line about `file` in `text`, or "".
  static std::string LineAbout(const std::string& text, const std::string& file) {
    const std::string key = "{\"file\":\"" + file + "\"";
    const size_t at = text.find(key);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
  }

  Board b_;
  // Children unconfined, for a stand-in that notes its start beside the upload.
  bool unconfined_ = false;
  pid_t pid_ = -1;
  std::string out_;
};

TEST_F(WatchTest, ChecksWhatArrivesMovesTheRejectedAndCatchesUpAfterARestart) {
  StartWatcher("first");
  ASSERT_TRUE(WaitForState()) << ReadHostFile(b_.Path("first.err"));
  const std::string files = b_.Path("FILES") + "/";

  // Copied in (written and closed), and moved in from a temporary name.
  board::WriteZip(files + "clean game.zip", {{"README.TXT", "hello\n"}});
  board::WriteZip(files + "infected.zip", {{"EICAR.COM", board::kEicar}});
  board::WriteZip(b_.Path("STAGE/moved.zip.part"), {{"EICAR.COM", board::kEicar}});
  ASSERT_EQ(
      rename(b_.Path("STAGE/moved.zip.part").c_str(), (files + "moved.zip").c_str()), 0);
  std::string text = WaitForLines(3);
  EXPECT_NE(LineAbout(text, files + "clean game.zip").find("\"verdict\":\"pass\""),
            std::string::npos)
      << text;
  EXPECT_NE(LineAbout(text, files + "infected.zip")
                .find("\"reason\":\"virus\",\"detail\":\"EICAR.COM: "
                      "Eicar-Test-Signature.UNOFFICIAL FOUND\",\"moved_to\":\"" +
                      b_.Path("REJECTED/infected.zip") + "\""),
            std::string::npos)
      << text;
  EXPECT_NE(LineAbout(text, files + "moved.zip").find("\"verdict\":\"fail\""),
            std::string::npos)
      << text;
  EXPECT_TRUE(HostExists(files + "clean game.zip"));
  EXPECT_FALSE(HostExists(files + "infected.zip"));
  EXPECT_TRUE(HostExists(b_.Path("REJECTED/moved.zip")));

  // A burst: every file checked once, the infected ones moved away.
  for (int i = 0; i < 50; ++i) {
    const bool infected = i % 10 == 3;
    WriteHostFile(files + "burst" + std::to_string(i) + (infected ? ".com" : ".txt"),
                  infected ? board::kEicar : "text " + std::to_string(i));
  }
  text = WaitForLines(53);
  EXPECT_EQ(CountLines(text), 53u) << text;
  for (int i = 0; i < 50; ++i) {
    const bool infected = i % 10 == 3;
    const std::string name = "burst" + std::to_string(i) + (infected ? ".com" : ".txt");
    EXPECT_NE(LineAbout(text, files + name)
                  .find(infected ? "\"verdict\":\"fail\"" : "\"verdict\":\"pass\""),
              std::string::npos)
        << name;
    EXPECT_EQ(HostExists(files + name), !infected) << name;
    EXPECT_EQ(HostExists(b_.Path("REJECTED/" + name)), infected) << name;
  }

  EXPECT_EQ(Stop(), 0) << ReadHostFile(b_.Path("first.err"));
  EXPECT_EQ(b_.Tree("TMP"), std::vector<std::string>{}) << "nothing left behind";

  // While it is down: uploads that keep the sender's old date.
  board::WriteZip(files + "old infected.zip", {{"EICAR.COM", board::kEicar}});
  SetHostDate(files + "old infected.zip", 2020, 6, 1);
  board::WriteZip(files + "old clean.zip", {{"README.TXT", "old\n"}});
  SetHostDate(files + "old clean.zip", 2020, 6, 1);
  StartWatcher("second");
  std::string second;
  for (int i = 0; i < 3000; ++i) {
    second = ReadHostFile(out_);
    if (!LineAbout(second, files + "old infected.zip").empty() &&
        !LineAbout(second, files + "old clean.zip").empty()) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(LineAbout(second, files + "old infected.zip").find("\"verdict\":\"fail\""),
            std::string::npos)
      << second;
  EXPECT_NE(LineAbout(second, files + "old clean.zip").find("\"verdict\":\"pass\""),
            std::string::npos)
      << second;
  EXPECT_TRUE(HostExists(b_.Path("REJECTED/old infected.zip")));
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(b_.Tree("TMP"), std::vector<std::string>{});
}

// SIGTERM while a check runs: the scanner goes with the run, nothing is
// left in the work base, the file stays where it is (status 2), and the
// next start checks it.
TEST_F(WatchTest, StoppedDuringACheckLeavesTheFileForTheNextStart) {
  unconfined_ = true;
  WriteHostFile(b_.Path("BIN/slowscan"),
                "#!/bin/sh\ntouch \"$PWD/started\"\nexec sleep 30\n", 0755);
  std::vector<std::string> cfg = board::StandardConfiguration();
  const std::string scanner = cfg[static_cast<size_t>(ConfigLine("ScannerProgram"))];
  cfg[static_cast<size_t>(ConfigLine("ScannerProgram"))] = "slowscan";
  b_.Configure(cfg);
  StartWatcher("slow");
  ASSERT_TRUE(WaitForState());
  WriteHostFile(b_.Path("FILES/plain.txt"), "text\n");
  bool started = false;
  for (int i = 0; i < 1500 && !started; ++i) {
    for (const std::string& name : b_.Tree("TMP")) {
      if (name.find("started") != std::string::npos) started = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(started) << "the scanner never started";
  EXPECT_EQ(Stop(), 2);
  EXPECT_EQ(b_.Tree("TMP"), std::vector<std::string>{});
  EXPECT_TRUE(HostExists(b_.Path("FILES/plain.txt")));

  cfg[static_cast<size_t>(ConfigLine("ScannerProgram"))] = scanner;
  b_.Configure(cfg);
  StartWatcher("again");
  const std::string text = WaitForLines(1);
  EXPECT_NE(LineAbout(text, b_.Path("FILES/plain.txt")).find("\"verdict\":\"pass\""),
            std::string::npos)
      << text;
  EXPECT_EQ(Stop(), 0);
}

// Started wrongly, it says so and ends at once with status 2.
TEST_F(WatchTest, RefusesABadDirectoryItWatches) {
  ProgramStart start;
  start.argv = {ZelmcheckPath(), "--watch", b_.Path("FILES"), "--bad-dir",
                b_.Path("FILES")};
  start.environment = board::BoardEnvironment(b_.root());
  start.environment.push_back("ZELMOR_CONFIG=" + b_.Path("BBS/zelmor.cfg"));
  start.directory = b_.Path("BBS");
  start.error = b_.Path("refused.err");
  EXPECT_EQ(WaitProgram(StartProgram(start)), 2);
  EXPECT_NE(ReadHostFile(b_.Path("refused.err")).find("watched"), std::string::npos);
}

}  // namespace
}  // namespace zelm
