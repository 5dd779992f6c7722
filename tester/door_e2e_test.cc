// zelmor run as a door of a Linux BBS package: the drop file where the
// package writes it, and a caller's line that stops taking bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/text_lines.h"
#include "platform/testing/tmux_server.h"
#include "tester/dropfile_test_support.h"
#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;

// A short stall keeps the tests of a stopped line quick.
const std::string kShortStall = "ZELM_CALLER_STALL=0.2";
// The log line expected once a stalled caller line is dropped; its 0.2 s matches kShortStall.
const std::string kGivenUp =
    "CALLER LINE GIVEN UP, it took no byte for 0.2 s <> JOHN SMITH";

// Lowercases ASCII letters only; it spells drop-file names differently from the DOS name to show
// the name is found regardless of case.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Counts overlapping matches too, because each search restarts one past the previous hit.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A good and an infected upload, so that a run shows that it tested both.
void MakeUploads(Board& b) {
  // GAME.ZIP is clean and must end in GOOD; EICAR.ZIP holds board::kEicar beside a clean entry and
  // must end in BAD.
  board::WriteZip(b.Path("UP/GAME.ZIP"), {{"README.TXT", "hello\n"}});
  board::WriteZip(b.Path("UP/EICAR.ZIP"),
                  {{"README.TXT", "hello\n"}, {"EICAR.COM", board::kEicar}});
}

void ExpectBothUploadsTested(Board& b, const std::string& log) {
  EXPECT_TRUE(HostExists(b.Path("GOOD/GAME.ZIP")));
  EXPECT_TRUE(HostExists(b.Path("BAD/EICAR.ZIP")));
  // WORK must be empty once the run ends.
  EXPECT_TRUE(b.Tree("WORK").empty());
  // Each upload must be logged as received exactly once, so a run that stopped early or tested an
  // upload twice fails here.
  EXPECT_EQ(Count(log, "RECEIVING : GAME.ZIP BY JOHN SMITH"), 1u);
  EXPECT_EQ(Count(log, "RECEIVING : EICAR.ZIP BY JOHN SMITH"), 1u);
}

std::vector<std::string> WithBbsType(const std::string& bbs_type) {
  std::vector<std::string> lines = board::StandardConfiguration();
  // Only the BbsType line of the standard configuration changes; ConfigLine gives its index.
  lines[ConfigLine("BbsType")] = bbs_type;
  return lines;
}

TEST(DoorDropFiles, EachKindGreetsTheCallerAndLogsTheLineFromWhereThePackageWritesIt) {
  struct Kind {
    const char* bbs_type;
    const char* file;
    std::vector<std::string> lines;
    std::string name;  // greeted
    std::string line;  // logged
  };
  // Each kind pairs a drop file with the first name used in the greeting and the full name that is
  // logged; for DINF both are upper case.
  const Kind kinds[] = {
      {"DOOR", "DOOR.SYS", DoorSysLines("John Smith"), "John", "John Smith"},
      {"DR32", "door32.sys", Door32SysLines("John Smith", "jsmith"), "John",
       "John Smith"},
      {"DINF", "DORINFO1.DEF", DorinfoLines("JOHN", "SMITH"), "JOHN", "JOHN SMITH"},
  };
  Board b;
  // The board's own drop file is removed, so only the file each case writes can be found.
  ASSERT_EQ(unlink(b.Path("BBS/door.sys").c_str()), 0);
  ASSERT_EQ(mkdir(b.Path("node1").c_str(), 0755), 0);
  for (const Kind& k : kinds) {
    b.Configure(WithBbsType(k.bbs_type));
    // Every kind is tried with both CR LF and LF line ends, and with the file both in the BBS
    // directory and in a node directory named through ZELM_DROP_FILE: twelve runs in all.
    for (const char* line_end : {"\r\n", "\n"}) {
      for (const bool in_node_directory : {false, true}) {
        SCOPED_TRACE(std::string(k.bbs_type) + (line_end[0] == '\r' ? " CR LF" : " LF") +
                     (in_node_directory ? " ZELM_DROP_FILE" : " C:\\BBS"));
        const std::string written =
            b.Path(std::string(in_node_directory ? "node1/" : "BBS/") + k.file);
        WriteHostFile(written, JoinLines(k.lines, line_end));
        // Named in the spelling of the other packages: found all the same.
        b.extra_environment.clear();
        if (in_node_directory) {
          b.extra_environment.push_back("ZELM_DROP_FILE=" + b.Path("node1/") +
                                        Lower(k.file));
        }
        board::WriteZip(b.Path("UP/GAME.ZIP"), {{"README.TXT", "hello\n"}});
        ASSERT_EQ(b.Run({"GAME.ZIP"}), 0);
        const std::string caller = b.Caller();
        EXPECT_NE(caller.find("\r\n\r\nWelcome " + k.name + "\r\n\r\n"),
                  std::string::npos);
        // The caller is greeted exactly once per run.
        EXPECT_EQ(Count(caller, "Welcome "), 1u);
        EXPECT_EQ(Count(b.Log(), "RECEIVING : GAME.ZIP BY " + k.line + "\r\n"), 1u)
            << b.Log();
        EXPECT_TRUE(HostExists(b.Path("GOOD/GAME.ZIP")));
        // The upload and the drop file are removed so the next iteration starts from the same
        // state and cannot find the previous drop file.
        unlink(b.Path("GOOD/GAME.ZIP").c_str());
        unlink(written.c_str());
      }
    }
  }
}

// The short form a door line fits into (Synchronet cuts it at 100
// characters): the drive map, the caller's line, the drop file and unzip's
// setting as options, with none of them in the environment.
TEST(DoorShortForm, OptionsDoWhatTheEnvironmentWordsDo) {
  Board b;
  MakeUploads(b);
  b.Configure(WithBbsType("DR32"));
  ASSERT_EQ(mkdir(b.Path("node1").c_str(), 0755), 0);
  WriteHostFile(b.Path("node1/DOOR32.SYS"),
                JoinLines(Door32SysLines("John Smith", "jsmith"), "\r\n"));
  // A minimal environment of PATH and the locale, plus sanitizer options when the test itself runs
  // under them, so no ZELM_ word reaches the tool.
  std::vector<std::string> environment = {"PATH=" + b.Path("BIN") + ":/usr/bin:/bin",
                                          "LC_ALL=C.UTF-8"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
  // --drive maps C: to the board root, --port names the caller's file, --drop names the drop file,
  // and --env sets UNZIP; the last two words are the BBS directory and the upload pattern.
  const std::vector<std::string> words = {board::ZelmorPath(),
                                          "--drive",
                                          "C=" + b.root(),
                                          "--port",
                                          b.Path("caller.txt"),
                                          "--drop",
                                          b.Path("node1/DOOR32.SYS"),
                                          "--env",
                                          "UNZIP=-C",
                                          "C:\\BBS",
                                          "*.*"};
  ASSERT_EQ(board::RunTool(b.root(), words, environment), 0);
  const std::string caller = b.Caller();
  EXPECT_NE(caller.find("Welcome John"), std::string::npos) << caller;
  EXPECT_TRUE(HostExists(b.Path("GOOD/GAME.ZIP")));
  EXPECT_TRUE(HostExists(b.Path("BAD/EICAR.ZIP")));
  // The logged name comes from the drop file given by --drop.
  EXPECT_EQ(Count(b.Log(), "RECEIVING : EICAR.ZIP BY John Smith"), 1u) << b.Log();
}

TEST(DoorCallerLine, FifoNobodyReadsIsGivenUpAndEveryUploadIsTested) {
  Board b;
  MakeUploads(b);
  const std::string fifo = b.Path("line.fifo");
  // The reader opens first because a non-blocking write-only open of a FIFO fails when no reader
  // has it open.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A reader that holds the FIFO open and reads nothing; what it would take
  // is full already.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string chunk(4096, 'f');
  // Writes until the pipe buffer is full and write fails, so the tool's first byte to the caller
  // cannot get through.
  while (write(filler, chunk.data(), chunk.size()) > 0) {
  }
  close(filler);
  // ZELM_PORT_3F8 points the caller's port at the FIFO, and kShortStall shortens the stall limit
  // to 0.2 s.
  b.extra_environment = {"ZELM_PORT_3F8=" + fifo, kShortStall};
  EXPECT_EQ(b.Run({"GAME.ZIP", "EICAR.ZIP"}), 0);
  // The reader stays open for the whole run, so the tool's writes stall rather than fail on a
  // closed pipe.
  close(reader);
  const std::string log = b.Log();
  ExpectBothUploadsTested(b, log);
  // The give-up is logged exactly once across both uploads.
  EXPECT_EQ(Count(log, kGivenUp + "\r\n"), 1u) << log;
}

TEST(DoorCallerLine, LineThatTakesEverythingIsNeverGivenUp) {
  Board b;
  MakeUploads(b);
  // A stall limit of 1 s, which the default caller line never reaches.
  b.extra_environment = {"ZELM_CALLER_STALL=1"};
  EXPECT_EQ(b.Run({"GAME.ZIP", "EICAR.ZIP"}), 0);
  ExpectBothUploadsTested(b, b.Log());
  EXPECT_EQ(b.Log().find("GIVEN UP"), std::string::npos);
  const std::string caller = b.Caller();
  // The caller's text starts with the header's two line ends and ends with the closing words, so
  // the whole text reached the caller; the closing part is 24 bytes.
  EXPECT_EQ(caller.rfind("\r\n\r\n", 0), 0u);
  EXPECT_NE(caller.find("Processing : EICAR.ZIP"), std::string::npos);
  EXPECT_EQ(caller.substr(caller.size() - 24), "\r\nZELMOR is done ...\r\n\r\n");
}

// Wraps text for sh in single quotes; an embedded quote becomes '\'', which closes the quoting,
// adds an escaped quote and reopens it.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Polls every 50 ms until the file exists, and returns false once the limit has passed.
bool WaitFor(const std::string& path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!HostExists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The caller is on standard output, a terminal in a tmux pane, and types
// Ctrl-S before the first byte: the terminal then takes nothing more.
class DoorTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The terminal tests need tmux; without it they are skipped, not failed.
    if (!tmux_.Installed()) GTEST_SKIP() << "tmux is not installed";
  }
  void TearDown() override { tmux_.End(); }
  int Tmux(const std::vector<std::string>& words) { return tmux_.Run(words); }

  // The server name carries the process id, so concurrent test runs do not share a tmux server.
  TmuxServer tmux_{"zelmor-door-test-" + std::to_string(getpid())};
};

TEST_F(DoorTerminal, CtrlSOnTheCallersTerminalStopsNothing) {
  Board b;
  MakeUploads(b);
  std::string environment;
  // env -i later starts the tool with only these words; ZELM_PORT_3F8=stdout makes the pane's
  // terminal the caller's line.
  const std::vector<std::string> entries = {
      "PATH=" + b.Path("BIN") + ":/usr/local/bin:/usr/bin:/bin",
      "ZELM_DRIVE_C=" + b.root(),
      "ZELM_DRIVE_Z=/",
      "UNZIP=-C",
      "LC_ALL=C.UTF-8",
      std::string("ZELM_PORT_3F8=stdout"),
      kShortStall,
      "ZELM_SCREEN_LOG=" + b.Path("screen.log")};
  for (const std::string& entry : entries) {
    environment += " " + Quoted(entry);
  }
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      environment += " " + Quoted(std::string(name) + "=" + value);
    }
  }
  // The script turns flow control on, marks READY, waits for GO, runs the tool, then writes its
  // exit to RC.part and renames it, so RC appears only when complete; the final sleep keeps the
  // pane alive.
  WriteHostFile(b.Path("door.sh"),
                "stty ixon\n"
                "touch " +
                    Quoted(b.Path("READY")) + "\n" + "while [ ! -e " +
                    Quoted(b.Path("GO")) + " ]; do sleep 0.05; done\n" + "cd " +
                    Quoted(b.root()) + "\n" + "env -i" + environment + " " +
                    Quoted(board::ZelmorPath()) + " 'C:\\BBS' GAME.ZIP EICAR.ZIP\n" +
                    "echo $? > " + Quoted(b.Path("RC.part")) + " && mv " +
                    Quoted(b.Path("RC.part")) + " " + Quoted(b.Path("RC")) +
                    "\nsleep 600\n");
  ASSERT_EQ(Tmux({"new-session", "-d", "-x", "80", "-y", "25",
                  "sh " + Quoted(b.Path("door.sh"))}),
            0);
  // Ctrl-S is sent only after the script has run stty ixon, since the terminal acts on it only
  // with flow control on.
  ASSERT_TRUE(WaitFor(b.Path("READY"), std::chrono::seconds(20)));
  ASSERT_EQ(Tmux({"send-keys", "C-s"}), 0);
  // The pause gives the terminal time to take the stop before GO lets the tool start writing.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  WriteHostFile(b.Path("GO"), "");
  ASSERT_TRUE(WaitFor(b.Path("RC"), std::chrono::seconds(300)))
      << "the run did not end while the caller's terminal was stopped";
  EXPECT_EQ(ReadHostFile(b.Path("RC")), "0\n");
  const std::string log = b.Log();
  ExpectBothUploadsTested(b, log);
  // The stopped terminal is given up exactly once, and the run still ends with exit 0.
  EXPECT_EQ(Count(log, kGivenUp + "\r\n"), 1u) << log;
}

// ENiGMA½ runs doors on a pty: the caller's line is the tester's terminal.
// The caller types Ctrl-C (and Ctrl-\) while the first upload is tested:
// nothing stops, every upload is tested, and the terminal has its modes
// back afterwards.
TEST_F(DoorTerminal, CtrlCFromTheCallerStopsNothing) {
  Board b;
  MakeUploads(b);
  // A scanner slow enough that the keys surely come while the run goes on.
  WriteHostFile(b.Path("BIN/slowscan"), "#!/bin/sh\nsleep 2\nexec clamscan \"$@\"\n",
                0755);
  std::vector<std::string> config = board::StandardConfiguration();
  // slowscan sleeps 2 s before running the real scanner, so the keys arrive while the first upload
  // is tested.
  config[ConfigLine("ScannerProgram")] = "slowscan";
  b.Configure(config);
  std::string environment;
  for (const std::string& entry :
       {"PATH=" + b.Path("BIN") + ":/usr/local/bin:/usr/bin:/bin",
        "ZELM_DRIVE_C=" + b.root(), std::string("ZELM_DRIVE_Z=/"),
        std::string("UNZIP=-C"), std::string("LC_ALL=C.UTF-8"),
        std::string("ZELM_PORT_3F8=stdout")}) {
    environment += " " + Quoted(entry);
  }
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      environment += " " + Quoted(std::string(name) + "=" + value);
    }
  }
  WriteHostFile(b.Path("door.sh"),
                "stty isig\ncd " + Quoted(b.root()) + "\nenv -i" + environment + " " +
                    Quoted(board::ZelmorPath()) + " 'C:\\BBS' GAME.ZIP EICAR.ZIP\n" +
                    "echo $? > " + Quoted(b.Path("RC.part")) + "\nstty -a > " +
                    Quoted(b.Path("STTY")) + "\nmv " + Quoted(b.Path("RC.part")) + " " +
                    Quoted(b.Path("RC")) + "\nsleep 600\n");
  ASSERT_EQ(Tmux({"new-session", "-d", "-x", "80", "-y", "25",
                  "sh " + Quoted(b.Path("door.sh"))}),
            0);
  // The caller has been greeted and the first upload is under test.
  bool testing = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls the pane's text every 50 ms, for up to 60 s, until the first upload is being processed.
  while (!testing && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Tmux({"capture-pane"});
    Tmux({"save-buffer", b.Path("PANE")});
    testing =
        ReadHostFile(b.Path("PANE")).find("Processing : GAME.ZIP") != std::string::npos;
  }
  ASSERT_TRUE(testing) << ReadHostFile(b.Path("PANE"));
  // The keys go 100 ms apart; if any of them ended the tool, RC would hold a nonzero exit.
  for (const char* key : {"C-c", "C-\\", "C-c"}) {
    ASSERT_EQ(Tmux({"send-keys", key}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(WaitFor(b.Path("RC"), std::chrono::seconds(300)));
  EXPECT_EQ(ReadHostFile(b.Path("RC")), "0\n") << "the caller's keys ended the run";
  ExpectBothUploadsTested(b, b.Log());
  const std::string modes = ReadHostFile(b.Path("STTY"));
  // isig, as set by the script before the run, must be on afterwards, and -isig must not appear.
  EXPECT_NE(modes.find("isig"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-isig"), std::string::npos) << modes;
}

}  // namespace
}  // namespace zelm
