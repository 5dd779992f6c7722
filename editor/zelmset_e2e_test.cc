// zelmset itself in a real terminal: tmux gives it an 80 x 25 pane, types
// the keys and shows what the pane holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor_test_support.h"
#include "platform/testing/text_lines.h"
#include "platform/testing/tmux_server.h"

namespace zelm {
namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The board's file with nothing to create and ARJ's program in lower case,
// as the pane shows them.
std::vector<std::string> Loaded() {
  std::vector<std::string> lines = LoadedConfiguration();
  lines[ConfigLine("ReportFile")] = "NONE";
  lines[ConfigLine("ArchiverProgram3")] = "arj";
  lines[ConfigLine("ArchiverOptions3")] = "x -y";
  return lines;
}

const std::vector<std::string> kLoaded = Loaded();

// zelmset in an 80 x 25 pane of a tmux server of the test's own.
class ZelmsetTerminalTest : public EditorHostTest {
 protected:
  void SetUp() override {
    EditorHostTest::SetUp();
    if (!tmux_.Installed()) GTEST_SKIP() << "tmux is not installed";
    for (const char* dir : {"CFG", "UP", "WORK", "GOOD", "BAD", "VIRUS", "BIN"})
      MakeDir(dir);
    WriteHostFile(C("VIRUS/SCAN.EXE"), "x");
    WriteHostFile(C("BIN/mv"), "x");
  }
  void TearDown() override {
    tmux_.End();
    EditorHostTest::TearDown();
  }

  // zelmset in C:\CFG with C: mapped, the PATH holding C:\BIN; `after`
  // runs in the pane once it has ended.
  void Start(const std::string& after = "") {
    std::string command =
        "cd " + Quoted(C("CFG")) + " && env LANG=C.UTF-8 LC_ALL=C.UTF-8" +
        " ZELM_DRIVE_C=" + Quoted(C("")) + " PATH=" + Quoted(C("BIN")) +
        ":/usr/bin:/bin ZELM_SCREEN_DUMP=" + Quoted(Temp("dump")) + " " +
        Quoted(std::string(ZELM_BINARY_DIR) + "/editor/zelmset") + "; echo $? > " +
        Quoted(Temp("rc")) + "; " + after + "sleep 600";
    ASSERT_EQ(tmux_.Run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "zelmset",
                         command}),
              0);
  }

  std::string Pane() {
    return tmux_.Read({"capture-pane", "-p", "-t", "zelmset"}).output;
  }

  // Polls the pane until it holds `text` (or no longer does); false after
  // a generous bound, so a broken program fails instead of hanging.
  bool WaitFor(const std::string& text, bool present = true) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if ((Pane().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string WaitForExitCode() {
    for (int attempt = 0; attempt < 300; ++attempt) {
      std::string rc = ReadHostFile(Temp("rc"));
      if (!rc.empty() && rc.back() == '\n') return rc.substr(0, rc.size() - 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(no exit)";
  }

  void Type(const std::string& text) {
    if (!text.empty()) tmux_.Run({"send-keys", "-t", "zelmset", "-l", "--", text});
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "zelmset"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux_.Run(args);
  }
  // Types a value and Enter once the field's help text is up.
  void Field(const std::string& help, const std::string& text) {
    ASSERT_TRUE(WaitFor(help)) << help << "\n" << Pane();
    Type(text);
    Keys({"Enter"});
  }

  TmuxServer tmux_{"zelmset-test-" + std::to_string(getpid())};
};

const std::vector<std::string> kHelp = {
    "Type of BBS You're using",  "Com Port To Use",
    "Adress Of Com Port",        "Can Found Files To test",
    "Can explode Archive",       "Can move Good File",
    "Can move Bad File",         "Path & Name of txt File",
    "Before this Year",          "Banner File That ZELMOR",
    "Anti Virus Scanner",        "Parameters For the scanner",
    "File used to Move Archive", "Parameters for precedent file",
    "Suffix for first type",     "Name of file that extract",
    "Parameters for this file",  "Suffix for 2 type",
    "Name of file that extract", "Parameters for this file",
    "Suffix for 3 type",         "Name of file that extract",
    "Parameters for this file",  "Suffix for 4 type",
    "Name of file that extract", "Parameters for this file"};

TEST_F(ZelmsetTerminalTest, TypedValuesAreWrittenAndTheWarningsFollowTheWindows) {
  Start();
  // Nothing to create, no banner, and an unarchiver that is nowhere.
  std::vector<std::string> typed = TypedConfiguration();
  typed[ConfigLine("ReportFile")] = "none";
  typed[ConfigLine("BannerFile")] = "none";
  typed[ConfigLine("ArchiverProgram1")] = "nounzip";
  // No two fields in a row share a help text, so each one shows its field is up.
  for (size_t n = 0; n < typed.size(); ++n) Field(kHelp[n], typed[n]);
  ASSERT_TRUE(WaitFor("ZELMOR CFG File is Done, Thank you !!")) << Pane();
  EXPECT_EQ(WaitForExitCode(), "0");
  std::vector<std::string> written = typed;
  written[ConfigLine("BbsType")] = "SF";
  written[ConfigLine("BasePort")] = "3F8H";
  written[ConfigLine("ReportFile")] = "NONE";
  written[ConfigLine("BannerFile")] = "NONE";
  EXPECT_EQ(ReadHostFile(C("CFG/zelmor.cfg")), CrLfLines(written));
  std::string pane = Pane();
  // /usr/bin is on the PATH (as Z:\usr\bin: C: is the board), so only a
  // program that is nowhere is warned about.
  EXPECT_NE(pane.find("Warning : nounzip        isn't in Path, please correct this ..."),
            std::string::npos)
      << pane;
  EXPECT_EQ(pane.find("Warning : mv"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("Warning : arj"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("ZELMOR CFG File\xE2\x95\x90"), std::string::npos)
      << "windows still up";
  EXPECT_EQ(pane.find("\xE2\x95\x91"), std::string::npos)
      << "a frame is still on the screen";
  // The last screen of the windows, as the value columns held it.
  std::string dump = ReadHostFile(Temp("dump"));
  EXPECT_NE(dump.find("\xE2\x95\x91 Archive 4: arc  Program for Archive 4: arc           "
                      "Options: x             \xE2\x95\x91"),
            std::string::npos)
      << dump;
}

TEST_F(ZelmsetTerminalTest, LoadedFileIsShownAndAWrongDirectoryComesBack) {
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(kLoaded));
  Start();
  ASSERT_TRUE(WaitFor(kHelp[0])) << Pane();
  std::string pane = Pane();
  for (const char* row : {" \xE2\x95\x91 v1.10     BBS Type: TRI               Com port: "
                          "2    Base port: 2F8H ",
                          " \xE2\x95\x91 Download Path: C:\\UP ",
                          " \xE2\x95\x91 File To Create: NONE                            "
                          "           Date: 1990 ",
                          " \xE2\x95\x91 Archive 3: ARJ  Program for Archive 3: arj      "
                          "     Options: x -y "}) {
    EXPECT_NE(pane.find(row), std::string::npos) << row << "\n" << pane;
  }
  Keys({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(WaitFor(kHelp[3])) << Pane();
  Keys({"BSpace", "BSpace"});
  Type("NOPE");
  Keys({"Enter"});
  ASSERT_TRUE(WaitFor("Can't found")) << Pane();
  // The box is drawn line by line: wait for the name too.
  EXPECT_TRUE(WaitFor("    C:\\NOPE ")) << Pane();
  Keys({"Up"});
  ASSERT_TRUE(WaitFor("Can't found", false)) << Pane();
  ASSERT_TRUE(WaitFor(kHelp[3])) << Pane();
  Keys({"BSpace", "BSpace", "BSpace", "BSpace"});
  Type("GOOD");
  Keys({"Enter"});
  ASSERT_TRUE(WaitFor(kHelp[4])) << Pane();
  for (int n = 4; n < 26; ++n) Keys({"Enter"});
  ASSERT_TRUE(WaitFor("ZELMOR CFG File is Done, Thank you !!")) << Pane();
  EXPECT_EQ(WaitForExitCode(), "0");
  std::vector<std::string> expected = kLoaded;
  expected[ConfigLine("DownloadPath")] = "C:\\GOOD";
  EXPECT_EQ(ReadHostFile(C("CFG/zelmor.cfg")), CrLfLines(expected));
}

TEST_F(ZelmsetTerminalTest, CtrlCEndsWith31AndLeavesTheOldFile) {
  std::string old = CrLfLines(kLoaded);
  WriteHostFile(C("CFG/zelmor.cfg"), old);
  Start();
  ASSERT_TRUE(WaitFor(kHelp[0])) << Pane();
  Keys({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(WaitFor(kHelp[3])) << Pane();
  Type("X");
  Keys({"C-c"});
  EXPECT_EQ(WaitForExitCode(), "31");
  EXPECT_EQ(ReadHostFile(C("CFG/zelmor.cfg")), old);
  EXPECT_EQ(Pane().find("\xE2\x95\x91"), std::string::npos)
      << "the terminal was not given back";
}

// The process ids of the children of `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                   "/children");
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

class ZelmsetStopTest : public ZelmsetTerminalTest,
                        public ::testing::WithParamInterface<int> {};

TEST_P(ZelmsetStopTest, StopSignalEndsWith31LeavesTheFileAndGivesTheTerminalBack) {
  const std::string old = CrLfLines(kLoaded);
  WriteHostFile(C("CFG/zelmor.cfg"), old);
  Start("stty -a > " + Quoted(Temp("stty")) + "; ");
  ASSERT_TRUE(WaitFor(kHelp[0])) << Pane();
  Keys({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(WaitFor(kHelp[3])) << Pane();
  Type("X");
  const std::string shell =
      tmux_.Read({"display-message", "-p", "-t", "zelmset", "#{pane_pid}"}).output;
  const std::vector<pid_t> children = ChildrenOf(std::stoi(shell));
  ASSERT_EQ(children.size(), 1u) << shell;
  ASSERT_EQ(kill(children[0], GetParam()), 0);
  EXPECT_EQ(WaitForExitCode(), "31");
  EXPECT_EQ(ReadHostFile(C("CFG/zelmor.cfg")), old);
  EXPECT_EQ(Pane().find("\xE2\x95\x91"), std::string::npos)
      << "the terminal was not given back";
  std::string modes;
  for (int attempt = 0; attempt < 100 && modes.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    modes = ReadHostFile(Temp("stty"));
  }
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
}

INSTANTIATE_TEST_SUITE_P(Signals, ZelmsetStopTest, ::testing::Values(SIGTERM, SIGHUP));

}  // namespace
}  // namespace zelm
