// What an upload can do to the programs zelmor starts, and through them to
// the run: spin for ever, ask for a password on the terminal, bring its own
// scanner, print escape sequences; with the real archivers and ClamAV.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/tmux_server.h"
#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;

// An ARJ of one entry named "..\a" (118 bytes), on which arj 3.10 spins for
// ever: made by arj itself, the name patched and its header CRC made good.
void WriteSpinningArj(Board& b, const std::string& upload) {
  const std::string source = b.Path("src-" + upload);
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  WriteHostFile(source + "/xxxx", "h");
  ASSERT_EQ(board::RunTool(source, {"arj", "a", "-y", "x.arj", "xxxx"}), 0);
  std::string bytes = ReadHostFile(source + "/x.arj");
  // The file's header: 60h EAh, its size, the header, its CRC-32.
  const size_t header = bytes.find("\x60\xEA", 4);
  ASSERT_NE(header, std::string::npos);
  const size_t size = static_cast<unsigned char>(bytes[header + 2]) |
                      static_cast<size_t>(static_cast<unsigned char>(bytes[header + 3]))
                          << 8;
  const size_t name = bytes.find("xxxx", header);
  ASSERT_NE(name, std::string::npos);
  bytes.replace(name, 4, "..\\a");
  const uint32_t crc = testing::Crc32(bytes.substr(header + 4, size));
  std::string crc_bytes;
  testing::PutLe(&crc_bytes, crc, 4);
  bytes.replace(header + 4 + size, 4, crc_bytes);
  ASSERT_EQ(bytes.size(), 118u);
  WriteHostFile(b.Path("UP/" + upload), bytes);
}

// A ZIP that unzip can only open with a password, which it asks for on
// /dev/tty.
void WriteLockedZip(Board& b, const std::string& upload) {
  const std::string source = b.Path("src-" + upload);
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  WriteHostFile(source + "/secret.txt", "secret\n");
  ASSERT_EQ(board::RunTool(source, {"zip", "-q", "-P", "pass", b.Path("UP/" + upload),
                                    "secret.txt"}),
            0);
}

// Runs zelmor C:\BBS like Board::Run, but with a terminal of its own as the
// controlling terminal (a pty nobody types on), so that a child reading
// /dev/tty would wait for ever if it could reach it.
int RunWithTerminal(Board& b, const std::vector<std::string>& uploads,
                    const std::vector<std::string>& extra_environment) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const std::string slave = ptsname(master);
  std::vector<std::string> words = {board::ZelmorPath(), "C:\\BBS"};
  words.insert(words.end(), uploads.begin(), uploads.end());
  ProgramStart start;
  start.argv = words;
  start.environment = board::BoardEnvironment(b.root());
  start.environment.push_back("ZELM_PORT_3F8=" + b.Path("caller.txt"));
  start.environment.push_back("ZELM_SCREEN_LOG=" + b.Path("screen.log"));
  start.environment.insert(start.environment.end(), extra_environment.begin(),
                           extra_environment.end());
  start.directory = b.root();
  start.output = b.Path("stdout.txt");
  start.error = start.output;
  start.terminal = slave;
  const pid_t pid = StartProgram(start);
  if (pid < 0) {
    close(master);
    return -1;
  }
  // Whatever reaches the terminal is read and dropped, so nothing blocks on it.
  int status = 0;
  const int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  for (int waited = 0; waited < 1200; ++waited) {
    char buffer[256];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      close(master);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);  // hung: the very fault under test
  waitpid(pid, &status, 0);
  close(master);
  return -2;
}

TEST(ChildrenIntegrationTest, SpinningArjAndPasswordZipCannotStopTheRun) {
  Board b;
  WriteSpinningArj(b, "SPIN.ARJ");
  WriteLockedZip(b, "LOCKED.ZIP");
  b.MakeZip("NEXT.ZIP", {{"readme.txt", "fine\n"}});
  const int status = RunWithTerminal(b, {"SPIN.ARJ", "LOCKED.ZIP", "NEXT.ZIP"},
                                     {"ZELM_CHILD_TIMEOUT=0.5"});
  ASSERT_EQ(status, 0) << "hung or failed";
  EXPECT_TRUE(HostExists(b.Path("BAD/SPIN.ARJ")));
  EXPECT_TRUE(HostExists(b.Path("BAD/LOCKED.ZIP")));
  EXPECT_TRUE(HostExists(b.Path("GOOD/NEXT.ZIP")));
  EXPECT_TRUE(b.Tree("WORK").empty());
  EXPECT_NE(b.Log().find("OUT OF TIME, program stopped : arj for SPIN.ARJ"),
            std::string::npos)
      << b.Log();
  EXPECT_NE(b.ScreenLog().find("ExecutionWindow: Out of time, program stopped : arj"),
            std::string::npos);
  // The password prompt failed at once: unzip never ran out of time.
  EXPECT_EQ(b.Log().find("program stopped : unzip"), std::string::npos) << b.Log();
}

TEST(ChildrenIntegrationTest, LongUploadNameIsTestedAndStampedWhole) {
  Board b;
  const std::string name = std::string(116, 'n') + ".zip";
  b.MakeZip(name, {{"readme.txt", "fine\n"}});
  ASSERT_EQ(b.Run({name}), 0);
  ASSERT_TRUE(HostExists(b.Path("GOOD/" + name))) << b.Log();
  std::string comment;
  board::RunTool(b.Path("GOOD"), {"unzip", "-z", name}, {}, b.Path("comment.txt"));
  EXPECT_NE(ReadHostFile(b.Path("comment.txt")).find("Tested on the Zelmor test board"),
            std::string::npos);
  EXPECT_EQ(b.Log().find("Device Test"), std::string::npos) << b.Log();
}

TEST(ChildrenIntegrationTest, RelativeDosPathElementNeverFindsTheUploadsScanner) {
  Board b;
  // The archive's own clamscan would pass everything, EICAR included.
  const std::string source = b.Path("src");
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  WriteHostFile(source + "/clamscan", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod((source + "/clamscan").c_str(), 0755), 0);
  WriteHostFile(source + "/eicar.com", board::kEicar);
  ASSERT_EQ(board::RunTool(
                source, {"zip", "-q", b.Path("UP/OWNSCAN.ZIP"), "clamscan", "eicar.com"}),
            0);
  b.MakeZip("CLEAN.ZIP", {{"readme.txt", "fine\n"}});
  ASSERT_EQ(
      b.Run({"OWNSCAN.ZIP", "CLEAN.ZIP"}, {"PATH=.;C:\\BIN;Z:\\usr\\bin;Z:\\bin;."}), 0);
  EXPECT_TRUE(HostExists(b.Path("BAD/OWNSCAN.ZIP"))) << b.Log();
  EXPECT_TRUE(HostExists(b.Path("GOOD/CLEAN.ZIP"))) << b.Log();
}

TEST(ChildrenIntegrationTest, DriveCMappedWithNothingOnTheRootStillFindsTheTools) {
  Board b;
  b.MakeZip("CLEAN.ZIP", {{"readme.txt", "fine\n"}});
  ASSERT_EQ(b.Run({"CLEAN.ZIP"}, {"ZELM_DRIVE_Z"}), 0);
  EXPECT_TRUE(HostExists(b.Path("GOOD/CLEAN.ZIP"))) << b.Log();
  EXPECT_EQ(b.Log().find("CRC"), std::string::npos) << b.Log();
}

TEST(ChildrenIntegrationTest, WorkDirectoryIsPrivateAfterARun) {
  Board b;
  ASSERT_EQ(chmod(b.Path("WORK").c_str(), 0777), 0);
  b.MakeZip("CLEAN.ZIP", {{"readme.txt", "fine\n"}});
  ASSERT_EQ(b.Run({"CLEAN.ZIP"}), 0);
  struct stat st {};
  ASSERT_EQ(stat(b.Path("WORK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(ChildrenIntegrationTest, WorkDirectoryLinkedToAGuardedDirectoryIsRefused) {
  for (const char* target : {"GOOD", "UP", "BBS"}) {
    SCOPED_TRACE(target);
    Board b;
    WriteHostFile(b.Path("GOOD/OLD.ZIP"), "accepted yesterday");
    b.MakeZip("CLEAN.ZIP", {{"readme.txt", "fine\n"}});
    ASSERT_EQ(rmdir(b.Path("WORK").c_str()), 0);
    ASSERT_EQ(symlink(b.Path(target).c_str(), b.Path("WORK").c_str()), 0);
    EXPECT_EQ(b.Run({"CLEAN.ZIP"}), 3);
    EXPECT_TRUE(HostExists(b.Path("UP/CLEAN.ZIP")));
    EXPECT_EQ(ReadHostFile(b.Path("GOOD/OLD.ZIP")), "accepted yesterday");
    EXPECT_TRUE(HostExists(b.Path("BBS/zelmor.cfg")));
    EXPECT_NE(b.Log().find("WORK DIRECTORY REFUSED"), std::string::npos);
  }
}

// An archive comment holding escape sequences: a title change and a
// clipboard write, as a terminal would carry them out.
const std::string kHostileComment = "\x1B]2;PWNED\x07\x1B]52;c;cm0gLXJmIH4=\x07 hello";

void WriteZipWithComment(Board& b, const std::string& upload) {
  b.MakeZip(upload, {{"readme.txt", "fine\n"}});
  WriteHostFile(b.Path("comment.in"), kHostileComment + "\n");
  const std::string command =
      "zip -q -z " + b.Path("UP/" + upload) + " < " + b.Path("comment.in");
  ASSERT_EQ(board::RunTool(b.root(), {"/bin/sh", "-c", command}, {"PATH=/usr/bin:/bin"}),
            0);
}

TEST(ChildrenIntegrationTest, CommentToolsNeverWriteToTheCallersLine) {
  Board b;
  WriteZipWithComment(b, "NOTE.ZIP");
  // The caller's line is standard output, as Linux BBS packages hand it over.
  ASSERT_EQ(b.Run({"NOTE.ZIP"}, {"ZELM_PORT_3F8=stdout"}), 0);
  ASSERT_TRUE(HostExists(b.Path("GOOD/NOTE.ZIP"))) << b.Log();
  const std::string sent = ReadHostFile(b.Path("stdout.txt"));
  EXPECT_EQ(sent.find("PWNED"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("comment"), std::string::npos) << sent;
  EXPECT_NE(sent.find("ZELMOR is done"), std::string::npos) << sent;
}

// zelmor drawn in a tmux pane: the comment is shown as glyphs, and the
// terminal never acts on it.
TEST(ChildrenIntegrationTest, CommentEscapesAreShownAsGlyphsOnTheDrawnScreen) {
  TmuxServer tmux("zelmor-children-" + std::to_string(getpid()),
                  {"PATH=/usr/bin:/bin", "TERM=xterm"});
  if (!tmux.Installed()) GTEST_SKIP() << "tmux is not installed";
  Board b;
  WriteZipWithComment(b, "NOTE.ZIP");
  const std::string command =
      "cd " + b.root() + " && env PATH=" + b.Path("BIN") +
      ":/usr/bin:/bin ZELM_DRIVE_C=" + b.root() +
      " ZELM_DRIVE_Z=/ UNZIP=-C ZELM_PORT_3F8=" + b.Path("caller.txt") +
      " ZELM_SCREEN_LOG=" + b.Path("screen.log") +
      " LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm " + board::ZelmorPath() +
      " C:\\\\BBS NOTE.ZIP; echo $? > " + b.Path("rc") + "; sleep 600";
  ASSERT_EQ(tmux.Run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "z", command}),
            0);
  std::string rc;
  for (int i = 0; i < 600 && rc.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rc = ReadHostFile(b.Path("rc"));
  }
  const std::string title =
      tmux.Read({"display-message", "-p", "-t", "z", "#{pane_title}"}).output;
  tmux.End();
  EXPECT_EQ(rc, "0\n");
  ASSERT_TRUE(HostExists(b.Path("GOOD/NOTE.ZIP"))) << b.Log();
  EXPECT_EQ(title.find("PWNED"), std::string::npos);
  // ESC is the left arrow, BEL the bullet: shown, not obeyed.
  const std::string log = b.ScreenLog();
  EXPECT_NE(log.find("\xE2\x86\x90]2;PWNED\xE2\x80\xA2\xE2\x86\x90]52;c;cm0gLXJmIH4="
                     "\xE2\x80\xA2 hello"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace zelm
