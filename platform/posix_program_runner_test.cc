/*
 * Tests for PosixProgramRunner, each built on a fresh Board: a temporary directory with drives C:
 * and D:, a DOS file system over them, a small environment and a runner. Small shell scripts are
 * written as programs, started by name or as a command line, and judged by the result word and by
 * what they wrote to the board's record file. Lookup tests give each candidate file its own exit
 * code, so the word tells which one was found. Tests that change process-wide state, such as
 * handles 1 and 2 or stop signals, run inside a forked child through RunInChild or StartInChild.
 */
#include "platform/posix_program_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/interrupt.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/stop_cleanup.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// Gives an empty string when getcwd fails, for example on a path longer than PATH_MAX; the Board
// destructor's chdir back to it then fails its expectation.
std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The exit code becomes the child's result word, so ExitScript(7) yields 7. The "#!" line is
// needed because the runner never hands a file without one to a shell.
std::string ExitScript(int code) {
  return "#!/bin/sh\nexit " + std::to_string(code) + "\n";
}

// A board in a fresh directory: C: and D: mapped to <tmp>/c and <tmp>/d, the
// program started in C:\WORK (with SUB below it), PATH holding C:\BIN1 and D:\BIN2 (then
// the host's own directories, which lie on no drive, for the scripts' helpers).
class Board {
 public:
  // saved_cwd_ is captured here before the chdir below moves the process into the board. Drives 3
  // and 4 are C: and D:.
  explicit Board(const std::string& path_value = "") : saved_cwd_(WorkingDirectory()) {
    for (const char* directory :
         {"c", "d", "c/bin1", "d/bin2", "c/work", "c/work/sub", "c/sub", "c/dl"}) {
      // Parents are listed before their children ("c" before "c/bin1"), so each mkdir finds its
      // parent; results go unchecked in the fresh directory.
      mkdir(Host(directory).c_str(), 0755);
    }
    drives_.Map(3, Host("c"));
    drives_.Map(4, Host("d"));
    // The host working directory is set before the file system starts. Later tests expect a child
    // started with no directory change to run in c/work.
    EXPECT_EQ(chdir(Host("c/work").c_str()), 0);
    std::string error;
    fs_ = PosixDosFileSystem::Start(drives_, &error);
    EXPECT_NE(fs_, nullptr) << error;
    // The default PATH is in host spelling; /usr/bin and /bin come last so scripts can find sh,
    // cat, cut and sleep.
    std::string path = path_value.empty()
                           ? Host("c/bin1") + ":" + Host("d/bin2") + ":/usr/bin:/bin"
                           : path_value;
    environment_ = Environment({"ZELM_TEST=yes", "PATH=" + path});
    // No ChildSetup is passed, so confinement is off, TMPDIR stays the host's and the default time
    // limit applies.
    runner_ = std::make_unique<PosixProgramRunner>(*fs_, environment_, drives_, clock_);
  }
  // This runs before the members are destroyed, so the process leaves the temporary directory
  // before TempDir goes away.
  ~Board() { EXPECT_EQ(chdir(saved_cwd_.c_str()), 0); }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  std::string Host(const std::string& relative) const { return dir_.Join(relative); }
  std::string Record() const { return Host("record.txt"); }
  // A script that writes its working directory and its words, one per
  // line in brackets, and what it reads from standard input, to Record().
  void Recorder(const std::string& relative) const {
    // cat copies standard input after the words, so redirected input shows up in the record; with
    // /dev/null as input nothing is added. Brackets make empty words and embedded blanks visible.
    // The record path is quoted with single quotes, so it must not contain one.
    WriteHostFile(
        Host(relative),
        "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; cat; "
        "} > '" +
            Record() + "'\n",
        0755);
  }

  PosixDosFileSystem& fs() { return *fs_; }
  PosixProgramRunner& runner() { return *runner_; }
  // One program start, or one command, with `sink` as its output.
  ProgramResult Start(std::string_view name, std::string_view text,
                      ChildOutputSink* sink = nullptr) {
    // A null sink leaves the child's handles 1 and 2 as our own, as the sink test checks.
    ProgramCall call = ProgramCallFor(name, text);
    call.output = sink;
    return runner_->Run(call);
  }
  ProgramResult Command(std::string_view text, ChildOutputSink* sink = nullptr) {
    // The text is parsed as a command line, with its own redirections, rather than as a program
    // name plus tail.
    ProgramCall call = CommandCallFor(text);
    call.output = sink;
    return runner_->Run(call);
  }
  const Environment& environment() const { return environment_; }

 private:
  std::string saved_cwd_;
  TempDir dir_;
  DriveTable drives_;
  std::unique_ptr<PosixDosFileSystem> fs_;
  Environment environment_;
  SystemClock clock_;
  // Declared last so it is destroyed first: the runner keeps references to fs_, environment_,
  // drives_ and clock_, which must outlive it.
  std::unique_ptr<PosixProgramRunner> runner_;
};

// One thing to create before a lookup; code is used only by programs, target only by links.
struct Entry {
  enum Kind { kProgram, kPlainFile, kDirectory, kLink };
  std::string path;  // below the board's directory
  Kind kind;
  int code;            // the exit code of a program
  std::string target;  // of a link
};

Entry Program(std::string path, int code) {
  return {std::move(path), Entry::kProgram, code, ""};
}
Entry PlainFile(std::string path) { return {std::move(path), Entry::kPlainFile, 0, ""}; }
Entry Directory(std::string path) { return {std::move(path), Entry::kDirectory, 0, ""}; }
Entry Link(std::string path, std::string target) {
  return {std::move(path), Entry::kLink, 0, std::move(target)};
}

// result is the exit code of the file expected to be found, or kProgramNotStarted when none should
// be.
struct LookupCase {
  std::string title;
  std::vector<Entry> entries;
  std::string name;
  uint16_t result;
};

TEST(ProgramLookupTest, FollowsTheDosOrderAndCountsOnlyExecutableFiles) {
  // Candidates in one case get different codes; for ".COM before .EXE", word 2 rather than 3 shows
  // the .COM form won.
  const LookupCase cases[] = {
      {"as given, any case", {Program("c/work/sub/prog", 1)}, "SUB\\PROG", 1},
      {".COM before .EXE",
       {Program("c/work/sub/prog.com", 2), Program("c/work/sub/prog.exe", 3)},
       "SUB\\PROG",
       2},
      {".EXE", {Program("c/work/sub/PROG.EXE", 3)}, "sub\\prog", 3},
      {"as given before .COM",
       {Program("c/work/sub/prog", 1), Program("c/work/sub/prog.com", 2)},
       "SUB\\PROG",
       1},
      {"an extension is tried alone",
       {Program("c/work/sub/prog.bin.com", 2)},
       "SUB\\PROG.BIN",
       kProgramNotStarted},
      {"a dot in a directory is no extension",
       {Directory("c/work/sub/v1.0"), Program("c/work/sub/v1.0/prog.exe", 3)},
       "SUB\\V1.0\\PROG",
       3},
      {"absolute", {Program("c/sub/prog", 1)}, "C:\\SUB\\PROG", 1},
      {"drive-less absolute", {Program("c/sub/prog", 1)}, "\\SUB\\PROG", 1},
      {"other drive", {Program("d/bin2/tool", 5)}, "D:\\BIN2\\TOOL", 5},
      {"unmapped drive",
       {Program("d/bin2/tool", 5)},
       "Q:\\BIN2\\TOOL",
       kProgramNotStarted},
      {"PATH in order",
       {Program("c/bin1/tool", 4), Program("d/bin2/tool", 5)},
       "TOOL",
       4},
      {"second PATH element", {Program("d/bin2/tool", 5)}, "tool", 5},
      {"all forms in one element before the next",
       {Program("c/bin1/tool.exe", 6), Program("d/bin2/tool", 5)},
       "TOOL",
       6},
      {"a directory does not count",
       {Directory("c/bin1/tool"), Program("d/bin2/tool", 5)},
       "TOOL",
       5},
      {"a file without execute permission does not count",
       {PlainFile("c/bin1/tool"), Program("d/bin2/tool", 5)},
       "TOOL",
       5},
      {"a link to an executable counts",
       {Program("c/bin1/zip", 7), Link("c/bin1/pkzip", "zip")},
       "pkzip",
       7},
      {"a dangling link does not count",
       {Link("c/bin1/pkzip", "zip"), Program("d/bin2/pkzip", 5)},
       "pkzip",
       5},
      {"a link to a directory does not count",
       {Link("c/bin1/pkzip", "/tmp")},
       "pkzip",
       kProgramNotStarted},
      {"a bare name is not taken from the current directory",
       {Program("c/work/tool", 8)},
       "TOOL",
       kProgramNotStarted},
      {"... but from PATH",
       {Program("c/work/tool", 8), Program("d/bin2/tool", 5)},
       "TOOL",
       5},
      {"an explicit relative name is", {Program("c/work/tool", 8)}, ".\\TOOL", 8},
      {"a relative directory is looked for along PATH too",
       {Directory("d/bin2/sub"), Program("d/bin2/sub/tool", 5)},
       "SUB\\TOOL",
       5},
      {"a name beginning with \\ is not looked for along PATH",
       {Program("c/bin1/prog", 4)},
       "\\PROG",
       kProgramNotStarted},
      {"nothing at all", {}, "NOSUCH", kProgramNotStarted},
      {"empty name", {Program("c/bin1/.com", 4)}, "", kProgramNotStarted},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A new board per case, so files made for one case never reach the next.
    Board board;
    for (const Entry& entry : c.entries) {
      const std::string path = board.Host(entry.path);
      switch (entry.kind) {
        case Entry::kProgram:
          WriteHostFile(path, ExitScript(entry.code), 0755);
          break;
        case Entry::kPlainFile:
          // Same content as a program but mode 0644; the code 99 appears only if the missing
          // execute bit were ignored.
          WriteHostFile(path, ExitScript(99), 0644);
          break;
        case Entry::kDirectory:
          ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
          break;
        case Entry::kLink:
          // A relative target such as "zip" resolves inside the link's own directory, c/bin1.
          ASSERT_EQ(symlink(entry.target.c_str(), path.c_str()), 0);
          break;
      }
    }
    // Run and FindProgram must agree: the name is found exactly when the word is not
    // kProgramNotStarted.
    EXPECT_EQ(board.Start(c.name, "").word, c.result) << "name " << c.name;
    EXPECT_EQ(board.runner().FindProgram(c.name).has_value(),
              c.result != kProgramNotStarted);
  }
}

// Sets a directory's times a year back, so that its listing may be kept.
void MakeOld(const std::string& path) {
  timespec times[2];
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &times[0]), 0);
  // 365 × 24 × 3600 = 31,536,000 seconds back; the same time goes to both access and modification.
  times[0].tv_sec -= 365 * 24 * 3600;
  times[1] = times[0];
  // Flags 0 make utimensat follow a link at the end of the path.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(ProgramLookupTest, PathDirectoriesAreListedOnceWhileUnchanged) {
  Board board;
  MakeOld(board.Host("c/bin1"));
  MakeOld(board.Host("d/bin2"));
  // The counter is cumulative, so each lookup is measured as a difference from the value just
  // before it.
  uint64_t before = board.fs().resolution_lookups();
  EXPECT_FALSE(board.runner().FindProgram("TOOL").has_value());
  const uint64_t first = board.fs().resolution_lookups() - before;
  before = board.fs().resolution_lookups();
  EXPECT_FALSE(board.runner().FindProgram("TOOL").has_value());
  const uint64_t second = board.fs().resolution_lookups() - before;
  // PATH names the directories in their host spelling, so only C:\bin1 and
  // D:\bin2 are listed: once each for all three forms, then not again
  // while they stay as they were.
  EXPECT_EQ(first - second, 2u);
}

TEST(ProgramLookupTest, ProgramAddedAfterALookUpIsFoundByTheNext) {
  Board board;
  MakeOld(board.Host("c/bin1"));
  MakeOld(board.Host("d/bin2"));
  // This first miss has the runner look at both PATH directories while they are old.
  EXPECT_FALSE(board.runner().FindProgram("TOOL").has_value());
  // Another spelling, so that only the directory's listing can find it.
  WriteHostFile(board.Host("d/bin2/Tool.Exe"), ExitScript(7), 0755);
  EXPECT_EQ(board.runner().FindProgram("TOOL"), board.Host("d/bin2/Tool.Exe"));
  EXPECT_EQ(board.Start("tool", "").word, 7);
  // A directory replaced by another keeps its name but not its identity.
  ASSERT_EQ(rename(board.Host("c/bin1").c_str(), board.Host("c/old1").c_str()), 0);
  ASSERT_EQ(mkdir(board.Host("c/bin1").c_str(), 0755), 0);
  WriteHostFile(board.Host("c/bin1/tOOL.cOM"), ExitScript(8), 0755);
  MakeOld(board.Host("c/bin1"));
  // C:\BIN1 comes first in PATH, so its .COM form with code 8 wins over d/bin2/Tool.Exe with code
  // 7.
  EXPECT_EQ(board.Start("TOOL", "").word, 8);
}

TEST(ProgramLookupTest, PathInDosFormIsUsedAsItStands) {
  // DOS separators and a trailing backslash; C:\NOWHERE does not exist, so the search moves on to
  // D:\BIN2.
  Board board("C:\\NOWHERE;D:\\BIN2\\");
  WriteHostFile(board.Host("d/bin2/tool"), ExitScript(5), 0755);
  EXPECT_EQ(board.Start("TOOL", "").word, 5);
}

TEST(ProgramRunnerTest, ResultWordTellsExitCodeOrSignal) {
  struct Case {
    std::string script;
    uint16_t result;
  };
  // An exit code arrives as itself in the low byte; death by a signal gives 0x100 plus its number,
  // so KILL (9) gives 0x109 = 265 and TERM (15) gives 0x10F = 271.
  const Case cases[] = {
      {ExitScript(0), 0},
      {ExitScript(7), 7},
      {ExitScript(255), 255},
      {"#!/bin/sh\nkill -KILL $$\n", 0x100 + 9},
      {"#!/bin/sh\nkill -TERM $$\n", 0x100 + 15},
  };
  for (const Case& c : cases) {
    Board board;
    WriteHostFile(board.Host("c/bin1/child"), c.script, 0755);
    EXPECT_EQ(board.Start("CHILD", "a b").word, c.result) << c.script;
  }
}

TEST(ProgramRunnerTest, FailedStartGivesFFFFAndNeverFallsBackToAShell) {
  Board board;
  // Executable, but neither a binary nor a script with "#!": a shell would
  // run it as shell commands.
  WriteHostFile(board.Host("c/bin1/bad"), "touch '" + board.Host("ran") + "'\n", 0755);
  EXPECT_EQ(board.Start("BAD", "").word, kProgramNotStarted);
  EXPECT_FALSE(HostExists(board.Host("ran")));
}

TEST(ProgramRunnerTest, LongTailsRunWhole) {
  // DOS stopped at 126 characters; the host does not, and upload names are long.
  Board board;
  board.Recorder("c/bin1/rec");
  // One 300-character word, far past DOS's tail limit, must arrive as a single argv word through
  // both Start and Command.
  const std::string word(300, 'x');
  EXPECT_EQ(board.Start("REC", word).word, 0);
  EXPECT_EQ(ReadHostFile(board.Record()), board.Host("c/work") + "\n[" + word + "]\n");
  EXPECT_EQ(board.Command("REC " + word).word, 0);
  EXPECT_EQ(ReadHostFile(board.Record()), board.Host("c/work") + "\n[" + word + "]\n");
}

TEST(ProgramRunnerTest, ChildLeadsASessionWithoutTerminal) {
  Board board;
  // Field 6 of /proc/PID/stat is the session; a prompt on /dev/tty must fail.
  WriteHostFile(board.Host("c/bin1/tty"),
                "#!/bin/sh\nsid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                "if (: </dev/tty) 2>/dev/null; then t=open; else t=none; fi\n"
                "printf '%s %s' \"$((sid - $$))\" \"$t\" > '" +
                    board.Record() + "'\n",
                0755);
  ASSERT_EQ(board.Start("TTY", "").word, 0);
  // sid minus $$ is 0 only when the script's process leads its own session; "none" shows /dev/tty
  // could not be opened.
  EXPECT_EQ(ReadHostFile(board.Record()), "0 none");
}

bool ProcessAlive(pid_t pid) {
  // A zombie has not been reaped yet, but is gone for every purpose here.
  std::string stat = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
  // rfind is used because the command name in brackets may itself contain ')'; the state letter
  // follows ") ". An unreadable stat, meaning the process is gone, gives an empty string and
  // counts as not alive.
  size_t close = stat.rfind(')');
  return !stat.empty() && close != std::string::npos &&
         stat.compare(close + 2, 1, "Z") != 0;
}

TEST(ProgramRunnerTest, ChildOutOfTimeIsKilledWithAllItStarted) {
  // Runs once without a sink and once with one, since the timed-out path waits differently with
  // and without output to read.
  for (bool with_sink : {false, true}) {
    Board board;
    // The grandchild stands for what an archiver may start; both would run for ever.
    WriteHostFile(board.Host("c/bin1/spin"),
                  "#!/bin/sh\nsleep 1000 &\necho $! > '" + board.Record() +
                      "'\necho spinning\nwhile :; do :; done\n",
                  0755);
    struct Discard : ChildOutputSink {
      void ChildWrote(std::string_view bytes) override { got += bytes; }
      std::string got;
    } sink;
    board.runner().SetTimeLimit(std::chrono::milliseconds(300));
    const ProgramResult spin = board.Start("SPIN", "", with_sink ? &sink : nullptr);
    EXPECT_EQ(spin.word, kProgramTimedOut);
    EXPECT_TRUE(spin.timed_out);
    const std::string grandchild = ReadHostFile(board.Record());
    ASSERT_FALSE(grandchild.empty());
    // The grandchild's death shows the whole process group was killed, not just the script.
    EXPECT_FALSE(ProcessAlive(std::stoi(grandchild))) << grandchild;
    if (with_sink) {
      // Output written before the kill still reaches the sink.
      EXPECT_EQ(sink.got, "spinning\n");
    }
    // The next child is judged on its own.
    WriteHostFile(board.Host("c/bin1/quick"), ExitScript(3), 0755);
    const ProgramResult quick = board.Start("QUICK", "", with_sink ? &sink : nullptr);
    // Result word 3 and no timeout show the earlier timeout carries nothing into this run, even
    // though the sink is reused.
    EXPECT_EQ(quick.word, 3);
    EXPECT_FALSE(quick.timed_out);
  }
}

TEST(ProgramRunnerTest, NoLimitLetsAChildRunOn) {
  Board board;
  WriteHostFile(board.Host("c/bin1/nap"), "#!/bin/sh\nsleep 0.6\nexit 4\n", 0755);
  // A zero limit lets the 0.6-second nap finish with its code 4; the same script under 300 ms
  // times out, so the limit can change between runs of one runner.
  board.runner().SetTimeLimit(std::chrono::milliseconds(0));
  EXPECT_EQ(board.Start("NAP", "").word, 4);
  board.runner().SetTimeLimit(std::chrono::milliseconds(300));
  EXPECT_EQ(board.Start("NAP", "").word, kProgramTimedOut);
}

struct CollectingSink : ChildOutputSink {
  void ChildWrote(std::string_view bytes) override { got += bytes; }
  // When true, the tests expect the child's outputs to go nowhere, while a redirection still keeps
  // handle 1.
  bool DiscardsAll() const override { return discards; }
  std::string got;
  bool discards = false;
};

TEST(ProgramRunnerTest, SinkTakesBothOutputsAndNothingReachesOurs) {
  Board board;
  WriteHostFile(board.Host("c/bin1/talk"),
                "#!/bin/sh\nprintf 'out\\033[2J\\n'\nprintf 'err\\n' >&2\n"
                "head -c 100000 /dev/zero\nexit 2\n",
                0755);
  WriteHostFile(board.Host("c/bin1/say"),
                "#!/bin/sh\nprintf '%s\\n' \"$*\"\necho e >&2\n", 0755);
  const std::string ours = board.Host("ours.txt");
  // In a forked child our own handles 1 and 2 go to ours.txt, so whatever leaks from a child can
  // be read afterwards. The child's exit status is 0 only if every check passed.
  const int status = RunInChild([&] {
    int fd = open(ours.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    CollectingSink sink;
    bool ok = board.Start("TALK", "", &sink).word == 2 &&
              sink.got == "out\033[2J\nerr\n" + std::string(100000, '\0');
    sink.got.clear();
    // A redirection keeps handle 1; handle 2 still goes to the sink.
    ok = ok && board.Command("SAY one >OUT.TXT", &sink).word == 0 && sink.got == "e\n";
    sink.got.clear();
    // A sink that throws everything away: the child writes to nowhere, but
    // a redirection still keeps handle 1.
    sink.discards = true;
    ok = ok && board.Start("TALK", "", &sink).word == 2 && sink.got.empty();
    ok = ok && board.Command("SAY three >OUT3.TXT", &sink).word == 0 && sink.got.empty();
    // Without a sink the child inherits handles 1 and 2, so this run alone writes "two" and "e"
    // into ours.txt.
    ok = ok && board.Start("SAY", "two").word == 0 && sink.got.empty();
    return ok ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile(board.Host("c/work/OUT.TXT")), "one\n");
  EXPECT_EQ(ReadHostFile(board.Host("c/work/OUT3.TXT")), "three\n");
  // Only the run without a sink wrote to our own handles.
  EXPECT_EQ(ReadHostFile(ours), "two\ne\n");
}

TEST(ProgramRunnerTest, StopSignalEndsTheChildEmptiesTheWorkDirectoryAndExits31) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Board board;
    // Unpacks for ever, with a helper of its own, into the current directory.
    WriteHostFile(
        board.Host("c/bin1/unpack"),
        "#!/bin/sh\nsleep 1000 &\necho $$ $! > '" + board.Record() + ".tmp'\nmv '" +
            board.Record() + ".tmp' '" + board.Record() +
            "'\nmkdir -p sub\ni=0\nwhile :; do i=$((i+1)); echo x > sub/f$i; done\n",
        0755);
    const pid_t pid = StartInChild([&] {
      InstallInterruptHandler();
      SetDirectoryToEmptyOnStop(board.Host("c/work"));
      board.runner().SetTimeLimit(std::chrono::milliseconds(0));
      // The result is dropped: with no time limit, Start returns only once the stop signal ends
      // the child.
      board.Start("UNPACK", "").word;
      return 0;
    });
    ASSERT_GT(pid, 0);
    while (!HostExists(board.Record())) usleep(2000);
    // Gives the script time to create files under sub before the signal arrives.
    usleep(50000);
    ASSERT_EQ(kill(pid, signal), 0);
    const ChildEnd end = WaitForChild(pid);
    // 31 is the exit code expected after a stop; the child, its helper and every file under c/work
    // must be gone.
    EXPECT_EQ(end.exit_code, 31) << signal << " " << end.signal;
    std::ifstream record(board.Record());
    pid_t child = 0, helper = 0;
    record >> child >> helper;
    EXPECT_FALSE(ProcessAlive(child)) << signal;
    EXPECT_FALSE(ProcessAlive(helper)) << signal;
    EXPECT_TRUE(std::filesystem::is_empty(board.Host("c/work"))) << signal;
  }
}

TEST(ProgramRunnerTest, DosPathsInTheTailArriveAsHostPaths) {
  Board board;
  board.Recorder("c/bin1/rec");
  WriteHostFile(board.Host("c/dl/x.zip"), "");
  ASSERT_EQ(
      board
          .Start("REC",
                 " -v\tC:\\DL\\X.ZIP -zD:\\Y\\B.TXT Q:\\NO\\F.ZIP \\SUB\\* plain /tmp ")
          .word,
      0);
  // C:\DL\X.ZIP matches the existing lower-case file, a path after "-z" is rewritten while the
  // option stays, an unmapped Q: stays as written, and \SUB\* takes the current drive C:.
  EXPECT_EQ(ReadHostFile(board.Record()),
            board.Host("c/work") + "\n[-v]\n[" + board.Host("c/dl/x.zip") + "]\n[-z" +
                board.Host("d/Y/B.TXT") + "]\n[Q:\\NO\\F.ZIP]\n[" +
                board.Host("c/sub/*") + "]\n[plain]\n[/tmp]\n");
}

TEST(ProgramRunnerTest, ShellMetacharactersArePlainWords) {
  Board board;
  board.Recorder("c/bin1/rec");
  const std::string tail =
      "A&B.ZIP $(X).ZIP ;rm -rf x `touch y` 'q' \"d\" |x * $HOME >z <w";
  ASSERT_EQ(board.Start("REC", tail).word, 0);
  EXPECT_EQ(
      ReadHostFile(board.Record()),
      board.Host("c/work") +
          "\n[A&B.ZIP]\n[$(X).ZIP]\n[;rm]\n[-rf]\n[x]\n[`touch]\n[y`]\n['q']\n[\"d\"]\n"
          "[|x]\n[*]\n[$HOME]\n[>z]\n[<w]\n");
  EXPECT_FALSE(HostExists(board.Host("c/work/y")));
  EXPECT_FALSE(HostExists(board.Host("c/work/z")));
}

TEST(ProgramRunnerTest, ChildRunsInTheCurrentDosDirectory) {
  Board board;
  board.Recorder("c/bin1/rec");
  // The child's host directory follows the DOS current directory, here d/bin2.
  ASSERT_EQ(board.fs().ChangeDirectory("D:\\BIN2"), kDosOk);
  ASSERT_EQ(board.Start("C:\\BIN1\\REC", "").word, 0);
  EXPECT_EQ(ReadHostFile(board.Record()), board.Host("d/bin2") + "\n");
}

TEST(ProgramRunnerTest, ChildGetsTheHostEnvironmentAndNoInput) {
  Board board;
  WriteHostFile(board.Host("c/bin1/env"),
                "#!/bin/sh\nprintf '%s|%s|%s' \"$ZELM_TEST\" \"$PATH\" \"$(readlink "
                "/proc/$$/fd/0)\" "
                "> '" +
                    board.Record() + "'\n",
                0755);
  ASSERT_EQ(board.Start("ENV", "").word, 0);
  // ZELM_TEST is passed through, PATH equals the board's (already absolute host directories), and
  // standard input is /dev/null.
  EXPECT_EQ(ReadHostFile(board.Record()),
            "yes|" + *board.environment().Get("PATH") + "|/dev/null");
}

TEST(ProgramRunnerTest, ClosedOutputIsNeverHandedToTheChild) {
  Board board;
  WriteHostFile(
      board.Host("c/bin1/fds"),
      "#!/bin/sh\nout=$(readlink /proc/$$/fd/1)\nerr=$(readlink /proc/$$/fd/2)\n"
      "printf '%s\\n%s\\n' \"$out\" \"$err\" > '" +
          board.Record() + "'\n",
      0755);
  ASSERT_EQ(RunInChild([&] {
              // With 1 and 2 closed, the child still gets /dev/null on both rather than whatever
              // else might hold those numbers.
              close(1);
              close(2);
              return board.Start("FDS", "").word == 0 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(ReadHostFile(board.Record()), "/dev/null\n/dev/null\n");
}

TEST(CommandRunnerTest, RedirectsInputWithOrWithoutBlank) {
  // The three spellings cover an operator without blank, one with a blank, and redirection before
  // the program name.
  for (std::string command : {"REC a <C:\\IN.TXT", "REC a < \\in.txt", "<in.txt REC a"}) {
    Board board;
    board.Recorder("c/bin1/rec");
    WriteHostFile(board.Host("c/in.txt"), "banner\r\nline 2\r\n");
    // Relative in.txt is looked for in C:\WORK, so only the forms without a backslash need a copy
    // there.
    if (command.find('\\') == std::string::npos) {
      WriteHostFile(board.Host("c/work/in.txt"), "banner\r\nline 2\r\n");
    }
    EXPECT_EQ(board.Command(command).word, 0) << command;
    EXPECT_EQ(ReadHostFile(board.Record()),
              board.Host("c/work") + "\n[a]\nbanner\r\nline 2\r\n")
        << command;
  }
}

TEST(CommandRunnerTest, RedirectsOutputToCreateAndToAppend) {
  Board board;
  WriteHostFile(board.Host("c/bin1/say"), "#!/bin/sh\nprintf '%s\\n' \"$*\"\n", 0755);
  ASSERT_EQ(board.Command("SAY one >OUT.TXT").word, 0);
  // ">>" appends to the file made by ">" even when spelled in another case; a later ">" truncates
  // it.
  ASSERT_EQ(board.Command("SAY two >> out.txt").word, 0);  // found in any case
  EXPECT_EQ(ReadHostFile(board.Host("c/work/OUT.TXT")), "one\ntwo\n");
  ASSERT_EQ(board.Command("SAY three > C:\\WORK\\OUT.TXT").word, 0);
  EXPECT_EQ(ReadHostFile(board.Host("c/work/OUT.TXT")), "three\n");
  ASSERT_EQ(board.Command("SAY four >>D:\\LOG.TXT").word, 0);
  EXPECT_EQ(ReadHostFile(board.Host("d/LOG.TXT")), "four\n");
}

TEST(CommandRunnerTest, RunsLikeAProgramWithRewrittenArguments) {
  Board board;
  board.Recorder("c/bin1/pkzip");
  WriteHostFile(board.Host("c/banner.txt"), "Tested!\r\n");
  ASSERT_EQ(mkdir(board.Host("c/move").c_str(), 0755), 0);
  ASSERT_EQ(board.fs().ChangeDirectory("C:\\MOVE"), kDosOk);
  // A&B.ZIP does not exist yet and is still rewritten into c/move; the ampersand stays part of the
  // word.
  EXPECT_EQ(board.Command("pkzip C:\\MOVE\\A&B.ZIP -z <C:\\BANNER.TXT").word, 0);
  EXPECT_EQ(ReadHostFile(board.Record()), board.Host("c/move") + "\n[" +
                                              board.Host("c/move/A&B.ZIP") +
                                              "]\n[-z]\nTested!\r\n");
}

TEST(CommandRunnerTest, ResultIsTheProgramsResult) {
  Board board;
  WriteHostFile(board.Host("c/bin1/seven"), ExitScript(7), 0755);
  EXPECT_EQ(board.Command("SEVEN x").word, 7);
  EXPECT_EQ(board.Command("NOSUCH x").word, kProgramNotStarted);
  // A blank command runs nothing and gives word 0, unlike an unknown name, which gives
  // kProgramNotStarted.
  EXPECT_EQ(board.Command("  ").word, 0);
}

TEST(CommandRunnerTest, FailedRedirectionStartsNothing) {
  // A missing input file, an unmapped drive, an operator without a file and a missing directory
  // each stop the command before any child starts.
  for (std::string command : {"REC <C:\\MISSING.TXT", "REC >Q:\\OUT.TXT", "REC >",
                              "REC <", "REC >C:\\NO\\SUCH\\DIR.TXT"}) {
    Board board;
    board.Recorder("c/bin1/rec");
    EXPECT_EQ(board.Command(command).word, kProgramNotStarted) << command;
    EXPECT_FALSE(HostExists(board.Record())) << command;
  }
}

TEST(CommandRunnerTest, OperatorsInsideAWordAreNoRedirection) {
  Board board;
  board.Recorder("c/bin1/rec");
  // Operators inside a word stay in it and in its rewritten host path, and no file named by what
  // follows them is created.
  ASSERT_EQ(board.Command("REC C:\\DL\\A>B.ZIP x<y C:\\DL\\C>>D").word, 0);
  EXPECT_EQ(ReadHostFile(board.Record()), board.Host("c/work") + "\n[" +
                                              board.Host("c/dl/A>B.ZIP") + "]\n[x<y]\n[" +
                                              board.Host("c/dl/C>>D") + "]\n");
  EXPECT_FALSE(HostExists(board.Host("c/dl/B.ZIP")));
  EXPECT_FALSE(HostExists(board.Host("c/work/B.ZIP")));
  EXPECT_FALSE(HostExists(board.Host("c/work/D")));
}

}  // namespace
}  // namespace zelm
