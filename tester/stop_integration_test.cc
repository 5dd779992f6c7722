// A run stopped by SIGINT, SIGTERM or SIGHUP while a child works: the child
// and all it started end, the work directory is emptied, every upload stays
// where it was, the terminal comes back, exit 31.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/tmux_server.h"
#include "tester/hostile_test_support.h"

namespace zelm {
namespace {

using hostile::HostileBoard;

// Processes other than ours whose command line names something on the board.
std::vector<std::string> ProcessesOnTheBoard(const std::string& root) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::stoi(pid) == getpid()) continue;
    std::string command = ReadHostFile("/proc/" + pid + "/cmdline");
    std::string stat = ReadHostFile("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0) continue;
    for (char& c : command) c = c == '\0' ? ' ' : c;
    if (command.find(root) != std::string::npos) found.push_back(pid + ": " + command);
  }
  closedir(proc);
  return found;
}

struct StopCase {
  std::string step;  // "extract" or "scan"
  int signal;
};

std::ostream& operator<<(std::ostream& out, const StopCase& c) {
  return out << c.step << " " << strsignal(c.signal);
}

class StopIntegrationTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopIntegrationTest, ChildEndsWorkDirectoryEmptiedUploadsStay) {
  const StopCase& c = GetParam();
  HostileBoard b;
  std::vector<std::string> config = HostileBoard::Configuration();
  config[ConfigLine("ArchiverProgram1")] =
      "recunzip";  // the unzip that can be stopped after unpacking
  b.Configure(config);
  b.MakeSound("FIRST.ZIP");
  b.MakeSound("SECOND.ZIP");
  b.BlockAt(c.step, 1);
  // The children's private TMPDIR is made in here, and goes with the stop.
  ASSERT_EQ(mkdir(b.Path("TMP").c_str(), 0777), 0);
  hostile::RunOptions options;
  options.environment = {"TMPDIR=" + b.Path("TMP")};
  const pid_t pid = b.Start({"FIRST.ZIP", "SECOND.ZIP"}, options);
  ASSERT_TRUE(b.WaitUntilBlocked());
  ASSERT_FALSE(b.WorkTree().empty()) << "nothing unpacked yet: the stop tests nothing";
  ASSERT_EQ(kill(pid, c.signal), 0);
  const hostile::RunOutcome outcome = hostile::WaitWithLimit(pid);
  ASSERT_FALSE(outcome.hung);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_code, 31);
  EXPECT_EQ(b.WorkTree(), std::vector<std::string>{});
  EXPECT_EQ(HostNames(b.Path("TMP"), Listing::kWholeTree), std::vector<std::string>{});
  EXPECT_EQ(b.Place("FIRST.ZIP"), "UP");
  EXPECT_EQ(b.Place("SECOND.ZIP"), "UP");
  EXPECT_EQ(ProcessesOnTheBoard(b.root()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Steps, StopIntegrationTest,
                         ::testing::Values(StopCase{"extract", SIGTERM},
                                           StopCase{"extract", SIGHUP},
                                           StopCase{"extract", SIGINT},
                                           StopCase{"scan", SIGTERM},
                                           StopCase{"scan", SIGHUP}));

// A tree 700 directories deep unpacked when the stop comes (deeper than the
// 512 levels where the stop's emptying used to give up; platform and
// zelmcheck tests go to 2000 and 3000): the emptying goes to the bottom, so
// the work directory is left empty and the exit is 31.
TEST(StopDeepTreeTest, WorkDirectoryEmptiedAtAnyDepth) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    HostileBoard b;
    std::string deep;
    for (int level = 0; level < 700; ++level) deep += "D/";
    board::WriteZip(b.Path("UP/DEEP.ZIP"), {{deep + "README.TXT", "deep\n"}});
    b.MakeSound("SECOND.ZIP");
    b.BlockAt("scan", 1);
    const pid_t pid = b.Start({"DEEP.ZIP", "SECOND.ZIP"});
    ASSERT_TRUE(b.WaitUntilBlocked());
    ASSERT_GT(b.WorkTree().size(), 600u) << "the tree was not unpacked";
    ASSERT_EQ(kill(pid, signal), 0);
    const hostile::RunOutcome outcome = hostile::WaitWithLimit(pid);
    ASSERT_FALSE(outcome.hung);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 31);
    EXPECT_EQ(b.WorkTree(), std::vector<std::string>{});
    EXPECT_EQ(b.Place("DEEP.ZIP"), "UP");
    EXPECT_EQ(b.Place("SECOND.ZIP"), "UP");
  }
}

// The same on a terminal: zelmor drawn in a tmux pane, stopped by SIGHUP
// (the line hung up) and SIGTERM; the shell after it finds its terminal
// modes and the normal screen back.
TEST(StopTerminalTest, TerminalIsGivenBack) {
  const std::string socket = "zelmor-stop-" + std::to_string(getpid());
  const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TERM=xterm"};
  if (!TmuxServer(socket, environment).Installed())
    GTEST_SKIP() << "tmux is not installed";
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    HostileBoard b;
    b.MakeSound("FIRST.ZIP");
    b.BlockAt("scan", 1);
    TmuxServer tmux(socket, environment);
    const std::string command =
        "cd " + b.root() + " && env PATH=" + b.Path("BIN") +
        ":/usr/bin:/bin ZELM_DRIVE_C=" + b.root() +
        " ZELM_DRIVE_Z=/ ZELM_CONFINE=off ZELM_TEST_BOARD=" + b.root() +
        " UNZIP=-C LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm " + board::ZelmorPath() +
        " C:\\\\BBS FIRST.ZIP; echo $? > " + b.Path("OBS/rc") + "; stty -a > " +
        b.Path("OBS/stty") + "; sleep 600";
    ASSERT_EQ(tmux.Run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "z", command}),
              0);
    const bool blocked = b.WaitUntilBlocked();
    const std::string shell =
        tmux.Read({"display-message", "-p", "-t", "z", "#{pane_pid}"}).output;
    const std::string children =
        ReadHostFile("/proc/" + shell.substr(0, shell.size() - 1) + "/task/" +
                     shell.substr(0, shell.size() - 1) + "/children");
    if (blocked && !children.empty()) kill(std::stoi(children), signal);
    std::string modes;
    for (int i = 0; i < 300 && modes.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      modes = ReadHostFile(b.Path("OBS/stty"));
    }
    const std::string pane = tmux.Read({"capture-pane", "-p", "-t", "z"}).output;
    tmux.End();
    ASSERT_TRUE(blocked);
    EXPECT_EQ(ReadHostFile(b.Path("OBS/rc")), "31\n");
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
    // The windows' double frame is gone with the alternate screen.
    EXPECT_EQ(pane.find("\xE2\x95\x91"), std::string::npos);
    EXPECT_EQ(b.WorkTree(), std::vector<std::string>{});
    EXPECT_EQ(b.Place("FIRST.ZIP"), "UP");
  }
}

}  // namespace
}  // namespace zelm
