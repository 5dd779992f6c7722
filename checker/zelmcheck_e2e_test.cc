// The built zelmcheck, called as each Linux BBS package calls its upload
// check, against the real archivers and ClamAV; each test looks at what that
// package would conclude: the exit status, or the file still being there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "archive/testing/rar_bytes.h"
#include "platform/program_info.h"
#include "platform/testing/child_process.h"
#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;

std::string ZelmcheckPath() {
  const char* dir = std::getenv("ZELM_BINARY_DIR");
  return std::string(dir != nullptr ? dir : ZELM_BINARY_DIR) + "/checker/zelmcheck";
}

struct Finished {
  int status = -1;  // exit status; -1 when ended by a signal
  std::string out, err;
};

// The kinds of upload every package meets, under names as a Linux BBS keeps
// them: blanks, brackets, a name of Synchronet's full 64 characters.
const std::string kClean = "My Clean Upload (v1.0) [dos].zip";
const std::string kInfected = "infected upload.zip";
const std::string kDamaged = "broken download.zip";
const std::string kDevice = "device names.zip";
const std::string kLong =
    "A very long upload name with blanks, as Synchronet allows it.zip";
static_assert(sizeof("A very long upload name with blanks, as Synchronet allows it.zip") -
                  1 ==
              64);

// What zelmcheck says of each: the reason, and the detail as the caller
// sees it (the scanner's finding, the archiver's exit code).
struct Expectation {
  std::string name;
  bool passes;
  std::string reason = "", detail = "";
};
const std::vector<Expectation> kUploads = {
    {kClean, true},
    {kLong, true},
    {kInfected, false, "virus", "EICAR.COM: Eicar-Test-Signature.UNOFFICIAL FOUND"},
    {kDamaged, false, "archive", "exit 2"},
    {kDevice, false, "device", "CON"}};

// The JSON fields zelmcheck writes after "file" for an upload.
std::string JsonVerdict(const Expectation& upload) {
  return "\"verdict\":\"" + std::string(upload.passes ? "pass" : "fail") +
         "\",\"reason\":\"" + upload.reason + "\",\"detail\":\"" + upload.detail + "\"";
}

// Whether process `pid` still runs (a zombie that no one reaps runs no more).
bool Running(pid_t pid) {
  const std::string stat = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// The process ids a slow program noted, once it noted both.
std::vector<pid_t> NotedProcesses(const std::string& pid_file) {
  std::vector<pid_t> pids;
  const std::string text = ReadHostFile(pid_file);
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    pids.push_back(static_cast<pid_t>(std::stoi(text.substr(start, end - start))));
    start = end + 1;
  }
  return pids;
}

// Every noted process has ended, given a moment to be gone.
void ExpectEnded(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    for (int i = 0; i < 100 && Running(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(Running(pid)) << pid;
  }
}

class ZelmcheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"TMP", "NODE1", "FILES", "REJECTED", "PASSED"}) {
      ASSERT_EQ(mkdir(b_.Path(dir).c_str(), 0755), 0) << dir;
    }
  }

  // The uploads of kUploads written into `dir`.
  void MakeUploads(const std::string& dir) {
    const std::string d = b_.Path(dir) + "/";
    board::WriteZip(d + kClean, {{"README.TXT", "hello\n"}, {"GAME/GAME.DAT", "game"}});
    board::WriteZip(d + kLong, {{"README.TXT", "long\n"}});
    board::WriteZip(d + kInfected,
                    {{"README.TXT", "hello\n"}, {"EICAR.COM", board::kEicar}});
    board::WriteZip(d + kDamaged,
                    {{"README.TXT", "hello\n"}, {"GAME.DAT", "damaged", 0100644, true}});
    board::WriteZip(d + kDevice, {{"CON", "device"}, {"README.TXT", "hello\n"}});
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> environment = board::BoardEnvironment(b_.root());
    environment.push_back("ZELMOR_CONFIG=" + b_.Path("BBS/zelmor.cfg"));
    environment.push_back("TMPDIR=" + b_.Path("TMP"));
    environment.push_back("HOME=" + b_.root());
    environment.insert(environment.end(), extra_environment_.begin(),
                       extra_environment_.end());
    return environment;
  }

  // Starts `argv` in `dir` with standard input and output as the package
  // leaves them (/dev/null unless `keep_stdout`), standard error to a file.
  pid_t Start(const std::vector<std::string>& argv, const std::string& dir,
              const std::string& tag, bool keep_stdout = false) {
    const std::string out = keep_stdout ? b_.Path(tag + ".out") : "/dev/null";
    const std::string err = b_.Path(tag + ".err");
    ProgramStart start;
    start.argv = argv;
    start.environment = Environment();
    start.directory = dir;
    start.output = out;
    start.error = err;
    return StartProgram(start);
  }

  Finished Wait(pid_t pid, const std::string& tag, bool keep_stdout = false) {
    Finished finished;
    finished.status = WaitProgram(pid);
    if (keep_stdout) finished.out = ReadHostFile(b_.Path(tag + ".out"));
    finished.err = ReadHostFile(b_.Path(tag + ".err"));
    return finished;
  }

  Finished Run(const std::vector<std::string>& argv, const std::string& dir,
               const std::string& tag = "run", bool keep_stdout = false) {
    return Wait(Start(argv, dir, tag, keep_stdout), tag, keep_stdout);
  }

  // Nothing of any run is left in the work base.
  void ExpectNoWorkLeft() { EXPECT_EQ(b_.Tree("TMP"), std::vector<std::string>{}); }

  // Waits until a file named "started" appears below TMP (a slow child of
  // a run is at work there).
  bool WaitForStart() {
    for (int i = 0; i < 250; ++i) {
      for (const std::string& name : b_.Tree("TMP")) {
        if (name.find("started") != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // A shell script in BIN that notes its own process id and that of the
  // sleep it starts in `pid_file`, says "started" where it runs, and sleeps.
  void WriteSlowProgram(const std::string& name, const std::string& pid_file) {
    const std::string script = b_.Path("BIN/" + name);
    WriteHostFile(script, "#!/bin/sh\necho $$ > '" + pid_file +
                              "'\nsleep 30 &\necho $! >> '" + pid_file +
                              "'\ntouch \"$PWD/started\"\nwait\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  }

  // The ZIP slot's unzip says "started" where it runs and takes 3 seconds.
  void UseSlowUnzip() {
    WriteHostFile(b_.Path("BIN/slowunzip"),
                  "#!/bin/sh\ntouch \"$PWD/started\"\nsleep 3\nexec unzip \"$@\"\n",
                  0755);
    std::vector<std::string> cfg = board::StandardConfiguration();
    cfg[ConfigLine("ArchiverProgram1")] = "slowunzip";
    b_.Configure(cfg);
  }

  Board b_;
  std::vector<std::string> extra_environment_;  // "NAME=value" for every run
};

// Synchronet's testable-file command, as its external() starts it: %f is
// the upload's path, put in double quotes when it holds a blank; a command
// holding a quote (or < > | ;) goes to /bin/sh -c, any other is split at
// each blank. Standard input and output /dev/null, exit 0 passes, anything
// else removes the file.
TEST_F(ZelmcheckTest, SynchronetTestableFiles) {
  MakeUploads("FILES");
  const std::string command_line = ZelmcheckPath() + " %f";
  for (const Expectation& upload : kUploads) {
    const std::string path = b_.Path("FILES/" + upload.name);
    std::string quoted = path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
    std::string full = command_line;
    full.replace(full.find("%f"), 2, quoted);
    std::vector<std::string> argv;
    if (full.find_first_of("<>|;\"") != std::string::npos) {
      argv = {"/bin/sh", "-c", full};
    } else {
      size_t start = 0, blank;
      while ((blank = full.find(' ', start)) != std::string::npos) {
        argv.push_back(full.substr(start, blank - start));
        start = blank + 1;
      }
      argv.push_back(full.substr(start));
    }
    const Finished run = Run(argv, b_.Path("NODE1"), "sbbs");
    if (run.status != 0) unlink(path.c_str());  // what Synchronet does
    EXPECT_EQ(run.status, upload.passes ? 0 : 1) << upload.name << "\n" << run.err;
    EXPECT_EQ(HostExists(path), upload.passes) << upload.name;
    // Only standard error reaches Synchronet's log: a rejection says why.
    if (!upload.passes) {
      EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("rejected"), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "") << upload.name;
    }
  }
  ExpectNoWorkLeft();
}

// Mystic's "test uploads": %3 is the full path, the result compared with
// the configured pass level; a file missing afterwards is flagged offline,
// so the check must leave the upload where it is.
TEST_F(ZelmcheckTest, MysticTestUploadsWithPassLevel) {
  MakeUploads("FILES");
  const int pass_level = 0;
  for (const Expectation& upload : kUploads) {
    const std::string path = b_.Path("FILES/" + upload.name);
    const Finished run =
        Run({ZelmcheckPath(), "--config", b_.Path("BBS/zelmor.cfg"), path},
            b_.Path("NODE1"), "mystic");
    const bool passed = run.status == pass_level;
    EXPECT_EQ(passed, upload.passes) << upload.name << "\n" << run.err;
    EXPECT_TRUE(HostExists(path)) << upload.name << " would be flagged offline";
  }
  // A name no shell may see: quotes, $( ), a Latin-1 byte; tested all the
  // same, and written as JSON that stays valid.
  const std::string odd = "caf\xE9 it's \"$(touch pwned)\" [1].zip";
  board::WriteZip(b_.Path("FILES/" + odd), {{"README.TXT", "hello\n"}});
  const Finished run = Run({ZelmcheckPath(), "--json", b_.Path("FILES/" + odd)},
                           b_.Path("NODE1"), "odd", true);
  EXPECT_EQ(run.status, pass_level) << run.err;
  EXPECT_NE(run.out.find(
                "caf\\u00e9 it's \\\"$(touch pwned)\\\" [1].zip\",\"verdict\":\"pass\""),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(HostExists(b_.Path("NODE1/pwned")));
  ExpectNoWorkLeft();
}

// WWIV's UPLOAD_CMD goes through /bin/sh -c with %2 the directory and %3
// the file name; its exit code is ignored: the file still there passes. So
// rejected uploads are moved away with --bad-dir. WWIV's names hold no blank
// or quote but may hold & $ ( ), so the command puts both in single quotes.
TEST_F(ZelmcheckTest, WwivUploadCommandJudgedByExistence) {
  const std::map<std::string, bool> uploads = {{"CLEAN.ZIP", true},
                                               {"A&B$(X).ZIP", true},
                                               {"EICAR.ZIP", false},
                                               {"BROKEN.ZIP", false},
                                               {"DEVICE.ZIP", false}};
  const std::string files = b_.Path("FILES") + "/";
  board::WriteZip(files + "CLEAN.ZIP", {{"README.TXT", "hello\n"}});
  board::WriteZip(files + "A&B$(X).ZIP", {{"README.TXT", "hello\n"}});
  board::WriteZip(files + "EICAR.ZIP", {{"EICAR.COM", board::kEicar}});
  board::WriteZip(files + "BROKEN.ZIP", {{"GAME.DAT", "damaged", 0100644, true}});
  board::WriteZip(files + "DEVICE.ZIP", {{"CON", "device"}});
  const std::string upload_cmd =
      ZelmcheckPath() + " --bad-dir " + b_.Path("REJECTED") + " --in '%2' -- '%3'";
  for (const auto& [name, passes] : uploads) {
    std::string command = upload_cmd;
    command.replace(command.find("%2"), 2, b_.Path("FILES"));
    command.replace(command.find("%3"), 2, name);
    const Finished run = Run({"/bin/sh", "-c", command}, b_.Path("NODE1"), "wwiv");
    EXPECT_EQ(HostExists(files + name), passes) << name << "\n" << run.err;
    EXPECT_EQ(HostExists(b_.Path("REJECTED/" + name)), !passes) << name;
  }
  ExpectNoWorkLeft();
}

// Maximus calls its "Upload Check Virus" batch with the path (ending in a
// delimiter), the stem (upper-cased, at most 8 characters) and the
// extension with its dot, as separate words; on Linux the batch is a shell
// script that joins stem and extension for --in. The name on disk may be in
// another case. The file still there passes.
TEST_F(ZelmcheckTest, MaximusUploadCheckBatch) {
  const std::string script = b_.Path("BIN/vircheck.sh");
  WriteHostFile(script, "#!/bin/sh\nexec " + ZelmcheckPath() + " --bad-dir " +
                            b_.Path("REJECTED") + " --in \"$1\" -- \"$2$3\"\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const std::string files = b_.Path("FILES") + "/";
  board::WriteZip(files + "goodgame.zip", {{"README.TXT", "hello\n"}});
  board::WriteZip(files + "virus.zip", {{"EICAR.COM", board::kEicar}});
  board::WriteZip(files + "Devices.Zip", {{"CON", "device"}});
  board::WriteZip(files + "-virus.zip", {{"EICAR.COM", board::kEicar}});
  struct Call {
    std::string on_disk, stem, extension;
    bool passes;
  };
  const std::vector<Call> calls = {{"goodgame.zip", "GOODGAME", ".ZIP", true},
                                   {"virus.zip", "VIRUS", ".ZIP", false},
                                   {"Devices.Zip", "DEVICES", ".ZIP", false},
                                   {"-virus.zip", "-VIRUS", ".ZIP", false}};
  for (const Call& call : calls) {
    const Finished run =
        Run({script, files, call.stem, call.extension, b_.Path("BBS"), "1"},
            b_.Path("NODE1"), "max");
    EXPECT_EQ(HostExists(files + call.on_disk), call.passes) << call.on_disk << "\n"
                                                             << run.err;
    EXPECT_EQ(HostExists(b_.Path("REJECTED/" + call.on_disk)), !call.passes)
        << call.on_disk;
  }
  ExpectNoWorkLeft();
}

// ENiGMA½ has no hook: a scheduled job checks a file area's directory and
// reads the JSON lines.
TEST_F(ZelmcheckTest, EnigmaScheduledJobReadsJsonLines) {
  MakeUploads("FILES");
  std::vector<std::string> argv = {ZelmcheckPath(),     "--json", "--bad-dir",
                                   b_.Path("REJECTED"), "--in",   b_.Path("FILES")};
  for (const Expectation& upload : kUploads) argv.push_back(upload.name);
  const Finished run = Run(argv, b_.Path("NODE1"), "enigma", true);
  EXPECT_EQ(run.status, 1) << run.err;
  for (const Expectation& upload : kUploads) {
    const std::string file = "{\"file\":\"" + b_.Path("FILES/" + upload.name) + "\"";
    const size_t at = run.out.find(file);
    ASSERT_NE(at, std::string::npos) << upload.name << "\n" << run.out;
    const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_NE(line.find(JsonVerdict(upload)), std::string::npos) << line;
    EXPECT_EQ(HostExists(b_.Path("FILES/" + upload.name)), upload.passes) << upload.name;
    EXPECT_EQ(HostExists(b_.Path("REJECTED/" + upload.name)), !upload.passes)
        << upload.name;
  }
  ExpectNoWorkLeft();
}

// Many nodes at once on one directory, no lock: every run reaches the same
// verdicts and leaves nothing behind.
TEST_F(ZelmcheckTest, ConcurrentRunsOnOneDirectory) {
  MakeUploads("FILES");
  constexpr int kRuns = 6;
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    std::vector<std::string> argv = {ZelmcheckPath(), "--json", "--in", b_.Path("FILES")};
    for (const Expectation& upload : kUploads) argv.push_back(upload.name);
    pids.push_back(Start(argv, b_.Path("NODE1"), "node" + std::to_string(i), true));
  }
  for (int i = 0; i < kRuns; ++i) {
    const Finished run =
        Wait(pids[static_cast<size_t>(i)], "node" + std::to_string(i), true);
    EXPECT_EQ(run.status, 1) << i << "\n" << run.err;
    for (const Expectation& upload : kUploads) {
      const std::string head =
          "{\"file\":\"" + b_.Path("FILES/" + upload.name) + "\"," + JsonVerdict(upload);
      EXPECT_NE(run.out.find(head), std::string::npos) << i << " " << upload.name << "\n"
                                                       << run.out;
    }
  }
  for (const Expectation& upload : kUploads) {
    EXPECT_TRUE(HostExists(b_.Path("FILES/" + upload.name))) << upload.name;
  }
  ExpectNoWorkLeft();
}

// Options that act on the original: --good-dir moves a pass, --banner stamps
// it where it lies; names that are not plain files are not tested and say so.
TEST_F(ZelmcheckTest, GoodDirBannerAndUntestableNames) {
  MakeUploads("FILES");
  const std::string clean = b_.Path("FILES/" + kClean);
  Finished run = Run({ZelmcheckPath(), "--banner", clean}, b_.Path("NODE1"), "banner");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadHostFile(clean).find(board::kBanner.substr(0, 20)), std::string::npos)
      << "the banner is in the original";

  run = Run({ZelmcheckPath(), "--good-dir", b_.Path("PASSED"), "FILES/" + kClean},
            b_.root(), "good");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(HostExists(clean));
  EXPECT_TRUE(HostExists(b_.Path("PASSED/" + kClean)));

  ASSERT_EQ(mkfifo(b_.Path("FILES/pipe.zip").c_str(), 0644), 0);
  ASSERT_EQ(symlink(b_.Path("FILES/" + kLong).c_str(), b_.Path("FILES/link.zip").c_str()),
            0);
  for (const char* name : {"pipe.zip", "link.zip", "missing.zip"}) {
    run = Run({ZelmcheckPath(), "--json", b_.Path("FILES/") + name}, b_.Path("NODE1"),
              "odd", true);
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_NE(run.out.find("\"verdict\":\"untested\",\"reason\":\"unreadable\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("could not be tested"), std::string::npos) << run.err;
  }
  ExpectNoWorkLeft();
}

// --log appends zelmor's CP437 lines, and one line per upload that ties the
// copy's name to the upload's path.
TEST_F(ZelmcheckTest, LogLinesNameTheUploads) {
  MakeUploads("FILES");
  const Finished run = Run({ZelmcheckPath(), "--log", "../BBS/check.log", "--in",
                            b_.Path("FILES"), kClean, kInfected},
                           b_.Path("NODE1"), "log");
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string log = ReadHostFile(b_.Path("BBS/check.log"));
  const std::vector<std::string> lines = {
      "RECEIVING : U1.ZIP BY ",
      "RECEIVING : U2.ZIP BY ",
      "ZELMCHECK : U1.ZIP IS " + b_.Path("FILES/" + kClean) + " : pass",
      "ZELMCHECK : U2.ZIP IS " + b_.Path("FILES/" + kInfected) + " : fail ",
  };
  for (const std::string& line : lines) {
    EXPECT_NE(log.find(" \xC4\xC4> " + line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find('\n'), log.find("\r\n") + 1) << "CR LF line ends";
}

TEST_F(ZelmcheckTest, UsageAndConfigurationErrorsAreStatusTwo) {
  MakeUploads("FILES");
  const std::string clean = b_.Path("FILES/" + kClean);
  struct Case {
    std::vector<std::string> argv;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{ZelmcheckPath()}, "no upload named"},
      {{ZelmcheckPath(), "--bogus", clean}, "unknown option"},
      {{ZelmcheckPath(), "--config", b_.Path("none.cfg"), clean},
       "cannot read the configuration"},
      {{ZelmcheckPath(), "--work-base", b_.Path("no/such"), clean}, "no/such"},
      {{ZelmcheckPath(), "--work-base", b_.Path("TMP/with blank"), clean}, "--work-base"},
      {{ZelmcheckPath(), "--bad-dir", b_.Path("nowhere"), clean}, "no directory"},
      {{ZelmcheckPath(), "--good-dir", b_.Path("FILES/" + kClean), clean},
       "no directory"},
  };
  ASSERT_EQ(mkdir(b_.Path("TMP/with blank").c_str(), 0755), 0);
  for (const Case& c : cases) {
    const Finished run = Run(c.argv, b_.Path("NODE1"), "usage");
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_TRUE(HostExists(clean));
  ASSERT_EQ(rmdir(b_.Path("TMP/with blank").c_str()), 0) << "nothing left in it";
  Finished help = Run({ZelmcheckPath(), "--help"}, b_.Path("NODE1"), "help", true);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--bad-dir"), std::string::npos);
  // As every program of the package says it (the package test reads it).
  Finished version =
      Run({ZelmcheckPath(), "--version"}, b_.Path("NODE1"), "version", true);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zelmcheck " + std::string(PackageVersion()) + "\n");
}

// A name after --in that leads out of DIR is a usage error: nothing is
// tested and nothing moves, wherever it points.
TEST_F(ZelmcheckTest, InTakesOneNameNeverAPath) {
  MakeUploads("FILES");
  ASSERT_EQ(mkdir(b_.Path("PRIVATE").c_str(), 0700), 0);
  WriteHostFile(b_.Path("PRIVATE/secret.txt"), "the sysop's own\n");
  for (const std::string& name :
       {std::string("../PRIVATE/secret.txt"), b_.Path("PRIVATE/secret.txt"),
        std::string(".."), std::string("./") + kClean}) {
    SCOPED_TRACE(name);
    const Finished run = Run({ZelmcheckPath(), "--good-dir", b_.Path("PASSED"), "--in",
                              b_.Path("FILES"), "--", name},
                             b_.Path("NODE1"), "in");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("not paths"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadHostFile(b_.Path("PRIVATE/secret.txt")), "the sysop's own\n");
  EXPECT_EQ(b_.Tree("PASSED"), std::vector<std::string>{});
  EXPECT_TRUE(HostExists(b_.Path("FILES/" + kClean)));
  ExpectNoWorkLeft();
}

// A tmpfs mounted on a directory for the length of a test: a second file
// system, so that moves into it are copies.
class Tmpfs {
 public:
  explicit Tmpfs(const std::string& dir) : dir_(dir) {
    mounted_ = mount("zelm-test", dir.c_str(), "tmpfs", 0, "size=1g,mode=0755") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~Tmpfs() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string dir_, why_;
  bool mounted_ = false;
};

// The names in `dir` that begin with ".zelmcheck-" (zelmcheck's temporary
// and set-aside files).
std::vector<std::string> TemporaryNames(Board& b, const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : b.Tree(dir)) {
    if (name.find(".zelmcheck-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Killed while it copies the upload into a bad directory on another file
// system: the upload has left its name already (WWIV and Maximus read that
// as a rejection), and what was copied so far carries a temporary name. The
// next run removes the partial copy and puts the whole upload, which was
// set aside in its own directory, into the bad directory.
TEST_F(ZelmcheckTest, BadDirOnAnotherFileSystemSurvivesKills) {
  Tmpfs tmpfs(b_.Path("REJECTED"));
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << tmpfs.why();
  const std::string big = b_.Path("FILES/big upload.zip");
  // 512 MiB, so that the copy takes long enough to be caught at it.
  auto make_big = [&big]() {
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<char>(i * 7 + i / 13);
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (int i = 0; i < 512 && written; ++i) {
      written =
          write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    }
    return close(fd) == 0 && written;
  };
  board::WriteZip(b_.Path("FILES/small.zip"), {{"README.TXT", "hello\n"}});

  for (int signal_number : {SIGHUP, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal_number));
    ASSERT_TRUE(make_big());
    struct stat original {};
    ASSERT_EQ(stat(big.c_str(), &original), 0);
    const pid_t pid = Start({ZelmcheckPath(), "--bad-dir", b_.Path("REJECTED"), big},
                            b_.Path("NODE1"), "big");
    bool copying = false;
    for (int i = 0; i < 20000 && !copying; ++i) {
      copying = !TemporaryNames(b_, "REJECTED").empty();
      if (!copying) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(copying) << "the copy into the bad directory was never seen";
    // A stop the program sees ends with 2, never by the signal (a BBS would
    // read that as a pass); SIGKILL it cannot see.
    if (signal_number == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    }
    EXPECT_FALSE(HostExists(big)) << "the upload kept its name";
    EXPECT_FALSE(HostExists(b_.Path("REJECTED/big upload.zip")))
        << "killed before the end";

    // The next run, on another upload of the same directory.
    const Finished next = Run(
        {ZelmcheckPath(), "--bad-dir", b_.Path("REJECTED"), b_.Path("FILES/small.zip")},
        b_.Path("NODE1"), "next");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(TemporaryNames(b_, "REJECTED"), std::vector<std::string>{});
    EXPECT_EQ(TemporaryNames(b_, "FILES"), std::vector<std::string>{});
    struct stat held {};
    ASSERT_EQ(stat(b_.Path("REJECTED/big upload.zip").c_str(), &held), 0);
    EXPECT_EQ(held.st_size, original.st_size);
    EXPECT_EQ(held.st_mtime, original.st_mtime);
    EXPECT_TRUE(HostExists(b_.Path("FILES/small.zip")));
    ASSERT_EQ(unlink(b_.Path("REJECTED/big upload.zip").c_str()), 0);
    // A stop signal takes the private directory with it; SIGKILL cannot.
    if (signal_number != SIGKILL) ExpectNoWorkLeft();
  }
}

// An upload swapped or rewritten while it is tested is not what was tested:
// it is not moved into the good directory, and the run says so (status 2).
TEST_F(ZelmcheckTest, GoodDirMovesOnlyWhatWasTested) {
  MakeUploads("FILES");
  UseSlowUnzip();
  const std::string clean = b_.Path("FILES/" + kClean);
  const std::string bytes = ReadHostFile(clean);
  for (const bool rename_over : {true, false}) {
    SCOPED_TRACE(rename_over ? "another file renamed over it" : "written in place");
    WriteHostFile(clean, bytes);
    const pid_t pid = Start({ZelmcheckPath(), "--good-dir", b_.Path("PASSED"), clean},
                            b_.Path("NODE1"), "swap", true);
    ASSERT_TRUE(WaitForStart()) << "the archiver never started";
    if (rename_over) {
      WriteHostFile(b_.Path("FILES/swap.tmp"), board::kEicar);
      ASSERT_EQ(rename(b_.Path("FILES/swap.tmp").c_str(), clean.c_str()), 0);
    } else {
      const int fd = open(clean.c_str(), O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, board::kEicar.data(), board::kEicar.size()),
                static_cast<ssize_t>(board::kEicar.size()));
      close(fd);
    }
    const Finished run = Wait(pid, "swap", true);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_NE(run.out.find("changed"), std::string::npos) << run.out;
    EXPECT_EQ(b_.Tree("PASSED"), std::vector<std::string>{});
    EXPECT_TRUE(HostExists(clean));
    EXPECT_NE(ReadHostFile(clean), bytes);
    ExpectNoWorkLeft();
  }
}

// A tree 2000 directories deep unpacked when SIGTERM comes: zelmcheck ends
// by that signal (no crash), and nothing of the tree is left in TMPDIR.
TEST_F(ZelmcheckTest, SignalRemovesADeepTree) {
  std::string deep;
  for (int level = 0; level < 2000; ++level) deep += "d/";
  // A file at the top: the scanner starts there, before the walk goes down.
  board::WriteZip(b_.Path("FILES/deep.zip"),
                  {{"TOP.TXT", "top\n"}, {deep + "README.TXT", "deep\n"}});
  WriteSlowProgram("slowscan", b_.Path("scan.pid"));
  // The slow scanner notes its processes beside the board: unconfined.
  extra_environment_ = {"ZELM_CONFINE=off"};
  std::vector<std::string> cfg = board::StandardConfiguration();
  cfg[ConfigLine("ScannerProgram")] = "slowscan";
  b_.Configure(cfg);
  const pid_t pid =
      Start({ZelmcheckPath(), b_.Path("FILES/deep.zip")}, b_.Path("NODE1"), "deep");
  // The tree is too deep to be listed by path; the scanner notes itself.
  bool scanning = false;
  for (int i = 0; i < 1500 && !scanning; ++i) {
    scanning = NotedProcesses(b_.Path("scan.pid")).size() == 2;
    if (!scanning) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(scanning) << "the scanner never started";
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  ExpectEnded(NotedProcesses(b_.Path("scan.pid")));
  // Not even the private directory is left (a deep tree could not be listed).
  EXPECT_EQ(rmdir(b_.Path("TMP").c_str()), 0) << "something is left in TMPDIR";
  EXPECT_TRUE(HostExists(b_.Path("FILES/deep.zip")));
}

// A clean archive whose directories nest deeper than the walk can hand the
// scanner is an archive nobody looked into all through, not a finding.
TEST_F(ZelmcheckTest, TreeTooDeepForDosPathsIsAnArchiveProblem) {
  std::string deep;
  for (int level = 0; level < 2000; ++level) deep += "d/";
  board::WriteZip(b_.Path("FILES/deep.zip"),
                  {{"README.TXT", "top\n"}, {deep + "README.TXT", "deep\n"}});
  const Expectation upload = {"deep.zip", false, "archive", "too deep for DOS paths"};
  const Finished run = Run({ZelmcheckPath(), "--json", b_.Path("FILES/deep.zip")},
                           b_.Path("NODE1"), "too deep", true);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "{\"file\":\"" + b_.Path("FILES/deep.zip") + "\"," +
                         JsonVerdict(upload) + "}\n");
  ExpectNoWorkLeft();
}

// With --bad-dir the upload waits in the bad directory while it is tested:
// a pass puts it back as it was; a run killed outright leaves it there, so
// WWIV or Maximus see a rejection, never a pass.
TEST_F(ZelmcheckTest, BadDirHoldsTheUploadWhileItIsTested) {
  MakeUploads("FILES");
  const std::string clean = b_.Path("FILES/" + kClean);
  SetHostDate(clean, 2020, 6, 1);
  const std::string bytes = ReadHostFile(clean);
  struct stat before {};
  ASSERT_EQ(stat(clean.c_str(), &before), 0);
  Finished run = Run({ZelmcheckPath(), "--bad-dir", b_.Path("REJECTED"), clean},
                     b_.Path("NODE1"), "held");
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat after {};
  ASSERT_EQ(stat(clean.c_str(), &after), 0) << "put back";
  EXPECT_EQ(ReadHostFile(clean), bytes);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(b_.Tree("REJECTED"), std::vector<std::string>{});

  UseSlowUnzip();
  const pid_t pid = Start({ZelmcheckPath(), "--bad-dir", b_.Path("REJECTED"), clean},
                          b_.Path("NODE1"), "kill");
  ASSERT_TRUE(WaitForStart()) << "the archiver never started";
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(HostExists(clean)) << "WWIV would take it for a pass";
  EXPECT_EQ(ReadHostFile(b_.Path("REJECTED/" + kClean)), bytes);
}

// Now that the pipeline gives its reasons: each rejection says why, and the
// detail names the scanner's finding as the caller knows the file (never the
// private directory). What no archiver slot takes is scanned as a file, so
// a plain infected program or text fails.
TEST_F(ZelmcheckTest, RejectionsSayWhyAndWhatWasFound) {
  const std::string files = b_.Path("FILES") + "/";
  board::WriteZip(files + "nested infected.zip",
                  {{"README.TXT", "hello\n"}, {"GAME/EICAR.COM", board::kEicar}});
  board::WriteZip(files + "old upload.zip", {{"README.TXT", "hello\n"}});
  SetHostDate(files + "old upload.zip", 1989, 6, 1);
  WriteHostFile(files + "EICAR.COM", board::kEicar);
  WriteHostFile(files + "read me.txt", board::kEicar);
  WriteHostFile(files + "clean.txt", "nothing to see\n");
  const std::string found = ": Eicar-Test-Signature.UNOFFICIAL FOUND";
  const std::vector<Expectation> uploads = {
      {"nested infected.zip", false, "virus", "GAME/EICAR.COM" + found},
      {"old upload.zip", false, "date", ""},
      {"EICAR.COM", false, "virus", "EICAR.COM" + found},
      {"read me.txt", false, "virus", "read me.txt" + found},
      {"clean.txt", true},
  };
  for (const Expectation& upload : uploads) {
    const Finished run = Run({ZelmcheckPath(), "--json", files + upload.name},
                             b_.Path("NODE1"), "why", true);
    EXPECT_EQ(run.status, upload.passes ? 0 : 1) << upload.name << "\n" << run.err;
    EXPECT_EQ(run.out,
              "{\"file\":\"" + files + upload.name + "\"," + JsonVerdict(upload) + "}\n");
    if (!upload.detail.empty()) {
      EXPECT_NE(run.err.find(upload.detail), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.err.find("zelmcheck-"), std::string::npos) << run.err;
  }
  ExpectNoWorkLeft();
}

// Archives inside archives are looked into as zelmor does: what the
// scanner cannot open is unpacked for it, and what cannot be looked into
// fails with the reason in the detail.
TEST_F(ZelmcheckTest, NestedArchivesSayWhy) {
  const std::string src = b_.Path("SRC");
  ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
  auto tool = [&](const std::vector<std::string>& words) {
    ASSERT_EQ(board::RunTool(src, words), 0) << words[0] << " " << words[1];
  };
  const std::string files = b_.Path("FILES") + "/";
  WriteHostFile(src + "/EICAR.COM", board::kEicar);
  WriteHostFile(src + "/README.TXT", "hello\n");
  WriteHostFile(src + "/CON", "device\n");
  WriteHostFile(src + "/PAD.DAT", std::string(100000, 'x'));
  tool({"arc", "a", "INNER.ARC", "EICAR.COM"});
  tool({"zip", "-q", files + "arc inside.zip", "INNER.ARC"});
  tool({"zip", "-q", "-P", "secret", "INNER.ZIP", "README.TXT"});
  tool({"zip", "-q", files + "encrypted inside.zip", "INNER.ZIP"});
  tool({"zip", "-q", "-0", "-s", "64k", "SPLIT.ZIP", "PAD.DAT", "README.TXT"});
  ASSERT_EQ(rename((src + "/SPLIT.z01").c_str(), (files + "split piece.z01").c_str()), 0);
  WriteHostFile(src + "/INNER.RAR",
                testing::RarBytes({{"README.TXT", "hello\n"}}, /*volume=*/true));
  tool({"zip", "-q", files + "rar volume inside.zip", "INNER.RAR"});
  tool({"arc", "a", "DEVICE.ARC", "CON"});
  tool({"zip", "-q", files + "device inside.zip", "DEVICE.ARC"});
  tool({"zip", "-q", "L2.ZIP", "README.TXT"});
  tool({"zip", "-q", "L1.ZIP", "L2.ZIP"});
  tool({"zip", "-q", files + "zips in a zip.zip", "L1.ZIP"});

  const std::vector<Expectation> uploads = {
      {"arc inside.zip", false, "virus",
       "INNER.ARC~/EICAR.COM: Eicar-Test-Signature.UNOFFICIAL FOUND"},
      {"encrypted inside.zip", false, "archive",
       "encrypted member : INNER.ZIP/README.TXT"},
      {"split piece.z01", false, "archive", "volume of a multi-volume set"},
      {"rar volume inside.zip", false, "archive",
       "volume of a multi-volume set : INNER.RAR"},
      {"device inside.zip", false, "device", "DEVICE.ARC/CON"},
      {"zips in a zip.zip", true},
  };
  for (const Expectation& upload : uploads) {
    const Finished run = Run({ZelmcheckPath(), "--json", files + upload.name},
                             b_.Path("NODE1"), "nested", true);
    EXPECT_EQ(run.status, upload.passes ? 0 : 1) << upload.name << "\n" << run.err;
    EXPECT_EQ(run.out,
              "{\"file\":\"" + files + upload.name + "\"," + JsonVerdict(upload) + "}\n");
  }

  extra_environment_ = {"ZELM_NEST_DEPTH=1"};
  const Expectation deep = {"zips in a zip.zip", false, "archive",
                            "nested deeper than 1 levels : L1.ZIP~/L2.ZIP"};
  const Finished run =
      Run({ZelmcheckPath(), "--json", files + deep.name}, b_.Path("NODE1"), "deep", true);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out,
            "{\"file\":\"" + files + deep.name + "\"," + JsonVerdict(deep) + "}\n");
  ExpectNoWorkLeft();
}

// An archiver that runs out of time (a bomb, a hung program) fails the
// upload as a damaged archive, and leaves no process behind. The ZIP case
// runs out of time in the listing for the device-name test already.
TEST_F(ZelmcheckTest, ArchiverOutOfTimeFailsTheUpload) {
  // The slow program notes its processes beside the board: unconfined.
  extra_environment_ = {"ZELM_CHILD_TIMEOUT=0.3", "ZELM_CONFINE=off"};
  struct Case {
    std::string upload;
    std::string program_field;  // the archiver's field in zelmor.cfg
  };
  for (const Case& c : std::vector<Case>{{"slow.lzh", "ArchiverProgram2"},
                                         {"slow.zip", "ArchiverProgram1"}}) {
    const std::string pid_file = b_.Path("slow.pid");
    unlink(pid_file.c_str());
    WriteSlowProgram("slowarchiver", pid_file);
    std::vector<std::string> cfg = board::StandardConfiguration();
    cfg[ConfigLine(c.program_field)] = "slowarchiver";
    b_.Configure(cfg);
    WriteHostFile(b_.Path("FILES/" + c.upload), "an archive that takes for ever");
    const Finished run = Run({ZelmcheckPath(), "--json", "--bad-dir", b_.Path("REJECTED"),
                              b_.Path("FILES/" + c.upload)},
                             b_.Path("NODE1"), "slow", true);
    EXPECT_EQ(run.status, 1) << c.upload << "\n" << run.err;
    EXPECT_NE(run.out.find("\"verdict\":\"fail\",\"reason\":\"archive\","
                           "\"detail\":\"timed out\""),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(HostExists(b_.Path("REJECTED/" + c.upload)));
    const std::vector<pid_t> pids = NotedProcesses(pid_file);
    EXPECT_EQ(pids.size(), 2u) << c.upload;
    ExpectEnded(pids);
    ExpectNoWorkLeft();
  }
}

// A stop signal while the scanner looks at a file: the scanner and what it
// started end with the run, and the private directory goes; zelmcheck
// exits with 2, never by the signal: Synchronet reads only WEXITSTATUS,
// which is 0 for a process ended by a signal.
TEST_F(ZelmcheckTest, SignalDuringAScanEndsTheScanner) {
  // The slow scanner notes its processes beside the board: unconfined.
  extra_environment_ = {"ZELM_CONFINE=off"};
  const std::string pid_file = b_.Path("scan.pid");
  WriteSlowProgram("slowscan", pid_file);
  std::vector<std::string> cfg = board::StandardConfiguration();
  cfg[ConfigLine("ScannerProgram")] = "slowscan";
  b_.Configure(cfg);
  WriteHostFile(b_.Path("FILES/plain.txt"), "text\n");
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    unlink(pid_file.c_str());
    const pid_t pid =
        Start({ZelmcheckPath(), b_.Path("FILES/plain.txt")}, b_.Path("NODE1"), "scan");
    ASSERT_TRUE(WaitForStart()) << "the scanner never started";
    const std::vector<pid_t> scanner = NotedProcesses(pid_file);
    ASSERT_EQ(scanner.size(), 2u);
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << signal_number;
    ExpectEnded(scanner);
    ExpectNoWorkLeft();
    EXPECT_TRUE(HostExists(b_.Path("FILES/plain.txt")));
  }
}

// SIGTERM while an archiver works: the private directory goes with the run.
TEST_F(ZelmcheckTest, SignalRemovesTheWorkDirectory) {
  MakeUploads("FILES");
  UseSlowUnzip();
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    const pid_t pid =
        Start({ZelmcheckPath(), b_.Path("FILES/" + kClean)}, b_.Path("NODE1"), "sig");
    ASSERT_TRUE(WaitForStart()) << "the archiver never started";
    kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << signal_number;
    ExpectNoWorkLeft();
    EXPECT_TRUE(HostExists(b_.Path("FILES/" + kClean)));
  }
}

// A scanner that never ran or failed on its own judged nothing: the upload
// is untested (exit 2) and the detail says why, never "virus". A listing
// that cannot read the archive names a damaged archive, not a device.
TEST_F(ZelmcheckTest, BrokenScannerIsUntestedAndAnUnreadableArchiveIsDamaged) {
  const std::string files = b_.Path("FILES") + "/";
  board::WriteZip(files + "CLEAN.ZIP", {{"README.TXT", "hello\n"}});
  board::WriteZip(files + "EICAR.ZIP", {{"EICAR.COM", board::kEicar}});
  ASSERT_EQ(mkdir(b_.Path("BBS/NODB").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::string program, options, detail;
  };
  const std::vector<Case> cases = {
      {"missing", "C:\\BIN\\NOSCAN", "", "not found"},
      {"on no mapped drive", "Q:\\CLAMSCAN", "", "not found"},
      {"clamscan without a database", "clamscan", " -d C:\\BBS\\NODB", "exit 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> cfg = board::StandardConfiguration();
    cfg[ConfigLine("ScannerProgram")] = c.program;
    cfg[ConfigLine("ScannerOptions")] = c.options;
    b_.Configure(cfg);
    for (const std::string name : {"CLEAN.ZIP", "EICAR.ZIP"}) {
      const Finished run =
          Run({ZelmcheckPath(), files + name}, b_.Path("NODE1"), "scanner", true);
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_EQ(run.out, "untested scanner " + files + name + " (" + c.detail + ")\n");
      EXPECT_NE(run.err.find("could not be tested (scanner)"), std::string::npos)
          << run.err;
    }
  }

  b_.Configure(board::StandardConfiguration());
  board::WriteZip(files + "CUT.ZIP", {{"README.TXT", std::string(4096, 'x')}});
  const std::string whole = ReadHostFile(files + "CUT.ZIP");
  WriteHostFile(files + "CUT.ZIP", whole.substr(0, whole.size() / 2));
  WriteHostFile(files + "TEXT.ZIP", "no archive at all\n");
  for (const std::string name : {"CUT.ZIP", "TEXT.ZIP"}) {
    const Finished run =
        Run({ZelmcheckPath(), files + name}, b_.Path("NODE1"), "damaged", true);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "fail archive " + files + name + " (listing exit 9)\n");
    EXPECT_NE(run.err.find("the archive is damaged"), std::string::npos) << run.err;
  }
  ExpectNoWorkLeft();
}

}  // namespace
}  // namespace zelm
