// The keyboard and the terminal display on real terminals (tmux panes) and
// on piped standard input, through the keyboard_probe program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

std::string ProbePath() {
  const char* dir = std::getenv("ZELM_BINARY_DIR");
  return std::string(dir != nullptr ? dir : ZELM_BINARY_DIR) +
         "/platform/testing/keyboard_probe";
}

// Waits for a condition on a process outside; generous, since the machine
// may be busy. Not a measurement: only a bound on a hang.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Paths in tests are our own temporary directories: no quoting trouble.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

TEST(PipedKeyboard, DecodesKeysAndEndsOnEnterCtrlCOrEndOfInput) {
  struct {
    const char* keys;  // printf format
    int exit_code;
    const char* read;  // the bytes the probe got, one per line
  } cases[] = {
      {"ab\\033[D\\033[3~\\033OP\\r", 0, "61\n62\n00\n4B\n00\n53\n00\n3B\n0D\n"},
      {"x\\177\\n", 0, "78\n08\n0D\n"},
      {"\\033", 31, "1B\n"},                           // a lone Esc, then the input ends
      {"a\\003b\\r", 31, "61\n"},                      // Ctrl-C as a byte
      {"\\303\\251\\r", 0, "82\n0D\n"},                // é in UTF-8
      {"\\340G\\340K\\r", 0, "00\n47\n00\n4B\n0D\n"},  // E0h prefix: Home, Left
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string out = dir.Join("keys");
    int code = Shell("printf '" + std::string(c.keys) + "' | LC_ALL=C.UTF-8 " +
                     Quote(ProbePath()) + " " + Quote(out) + " >/dev/null 2>&1");
    std::string got = ReadHostFile(out);
    EXPECT_EQ(code, c.exit_code) << "keys " << c.keys;
    EXPECT_EQ(got, std::string("ready headless\n") + c.read) << "keys " << c.keys;
  }
}

// A tmux server of our own (own socket), with one 80 x 25 pane.
class TmuxTerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (Shell("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  }
  void TearDown() override {
    if (started_) Shell(Tmux("kill-server") + " >/dev/null 2>&1");
  }

  std::string Tmux(const std::string& arguments) {
    return "tmux -S " + Quote(dir_.Join("socket")) + " " + arguments;
  }
  // Runs `probe_line` in a shell in the pane, between two stty snapshots.
  void Start(const std::string& probe_line) {
    std::ofstream script(dir_.Join("script"));
    // The shell survives the Ctrl-C meant for the probe (which gets the
    // default disposition back at exec), so it can record the exit code.
    script << "trap : INT\n"
           << "cd " << Quote(dir_.path()) << "\n"
           << "stty -g > before\n"
           << "echo BEFORE-PROBE\n"
           << probe_line << "\n"
           << "echo $? > rc.new && mv rc.new rc\n"
           << "stty -g > after\n"
           << "echo AFTER-PROBE\n"
           << "sleep 600\n";
    script.close();
    ASSERT_EQ(Shell(Tmux("-f /dev/null new-session -d -x 80 -y 25 -e LC_ALL=C.UTF-8 sh " +
                         Quote(dir_.Join("script")))),
              0);
    started_ = true;
  }
  std::string Pane() {
    std::string file = dir_.Join("pane");
    Shell(Tmux("capture-pane -p") + " > " + Quote(file));
    return ReadHostFile(file);
  }
  void Keys(const std::string& keys) { Shell(Tmux("send-keys " + keys)); }

  TempDir dir_;
  bool started_ = false;
};

TEST_F(TmuxTerminal, DisplayKeysAndCtrlCRestoreTheTerminal) {
  std::string keys = dir_.Join("keys");
  Start(Quote(ProbePath()) + " keys");
  ASSERT_TRUE(WaitFor([&] { return ReadHostFile(keys) == "ready display\n"; }))
      << "probe output: " << ReadHostFile(keys) << "\npane:\n"
      << Pane();
  ASSERT_TRUE(WaitFor([&] {
    return Pane().find("ZELM PROBE WINDOW") != std::string::npos;
  })) << Pane();
  std::string pane = Pane();
  EXPECT_EQ(pane.find("BEFORE-PROBE"), std::string::npos) << "alternate screen:\n"
                                                          << pane;
  EXPECT_NE(pane.find("╔"), std::string::npos) << "frames as Unicode:\n" << pane;

  Keys("Left a F1 Home DC PPage");
  std::string expected = "ready display\n00\n4B\n61\n00\n3B\n00\n47\n00\n53\n00\n49\n";
  EXPECT_TRUE(WaitFor([&] { return ReadHostFile(keys) == expected; }))
      << "got:\n"
      << ReadHostFile(keys);

  Keys("C-c");
  std::string rc = dir_.Join("rc");
  ASSERT_TRUE(WaitFor([&] { return !ReadHostFile(rc).empty(); })) << Pane();
  EXPECT_EQ(ReadHostFile(rc), "31\n");
  ASSERT_TRUE(WaitFor([&] { return Pane().find("AFTER-PROBE") != std::string::npos; }));
  pane = Pane();
  EXPECT_NE(pane.find("BEFORE-PROBE"), std::string::npos) << "normal screen back:\n"
                                                          << pane;
  EXPECT_EQ(pane.find("ZELM PROBE WINDOW"), std::string::npos) << pane;
  EXPECT_EQ(ReadHostFile(dir_.Join("after")), ReadHostFile(dir_.Join("before")))
      << "terminal modes restored";
}

TEST_F(TmuxTerminal, RawStandardInputAndCtrlCWhenOutputIsNoTerminal) {
  std::string keys = dir_.Join("keys");
  Start(Quote(ProbePath()) + " keys > /dev/null");
  ASSERT_TRUE(WaitFor([&] { return ReadHostFile(keys) == "ready headless\n"; }))
      << ReadHostFile(keys) << Pane();
  Keys("b Right End BSpace");
  std::string expected = "ready headless\n62\n00\n4D\n00\n4F\n08\n";
  EXPECT_TRUE(WaitFor([&] { return ReadHostFile(keys) == expected; }))
      << "got:\n"
      << ReadHostFile(keys);
  Keys("C-c");
  std::string rc = dir_.Join("rc");
  ASSERT_TRUE(WaitFor([&] { return !ReadHostFile(rc).empty(); })) << Pane();
  EXPECT_EQ(ReadHostFile(rc), "31\n");
  ASSERT_TRUE(WaitFor([&] { return !ReadHostFile(dir_.Join("after")).empty(); }));
  EXPECT_EQ(ReadHostFile(dir_.Join("after")), ReadHostFile(dir_.Join("before")))
      << "terminal modes restored";
}

TEST_F(TmuxTerminal, EnterEndsNormallyAndGivesTheScreenBack) {
  std::string keys = dir_.Join("keys");
  Start(Quote(ProbePath()) + " keys");
  ASSERT_TRUE(WaitFor([&] { return ReadHostFile(keys) == "ready display\n"; })) << Pane();
  ASSERT_TRUE(
      WaitFor([&] { return Pane().find("ZELM PROBE WINDOW") != std::string::npos; }));
  Keys("Enter");
  std::string rc = dir_.Join("rc");
  ASSERT_TRUE(WaitFor([&] { return !ReadHostFile(rc).empty(); })) << Pane();
  EXPECT_EQ(ReadHostFile(rc), "0\n");
  ASSERT_TRUE(WaitFor([&] { return Pane().find("AFTER-PROBE") != std::string::npos; }));
  EXPECT_NE(Pane().find("BEFORE-PROBE"), std::string::npos) << Pane();
  EXPECT_EQ(ReadHostFile(dir_.Join("after")), ReadHostFile(dir_.Join("before")));
}

}  // namespace
}  // namespace zelm
