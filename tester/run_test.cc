/*
 * Drives RunTester from start to exit through the fixture's console, screen, caller line, clock
 * and program runner, and checks what each reaches: the exit status, the console text, the
 * windows, the bytes sent to the caller, zelmor.log in the configuration directory and the current
 * directory afterwards. SetUp builds C:\BBS, C:\HERE and the D: directories, starts in C:\HERE and
 * fixes the clock. Run writes cfg_ just before each run, so a test changes cfg_ first. Tests that
 * loop over cases reset the log, uploads or recorded calls they depend on.
 */
#include "tester/run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/option_words.h"
#include "platform/testing/fake_landlock_probe.h"
#include "platform/testing/recording_sink.h"
#include "tester/display.h"
#include "tester/report.h"
#include "tester/tester_core_test_support.h"
#include "tester/work_guard.h"

namespace zelm {
namespace {

// The whole console text of the usage stop, line ends included, compared byte for byte.
const std::string kUsage =
    "\n\nPlease verify the Path, Zelmor.cfg must be found ...\n\n"
    "Syntax is:     - ZELMxxxx [path name] <file1> <filex>\n" +
    std::string(10, '\xC4') + "\n\n\n";

class RunTest : public TesterCoreTest {
 protected:
  // Every path in the configuration is on D: while the run starts on C:, so a test can see that
  // the run returns to both its starting drive and its starting directory.
  void SetUp() override {
    TesterCoreTest::SetUp();
    // Stops here so the steps below never run on a base fixture that already failed.
    if (HasFatalFailure()) return;
    for (const char* dir : {"BBS", "HERE"}) MakeHostDirectory(C(dir));
    for (const char* dir : {"UP", "WORK", "GOOD", "BAD"}) MakeHostDirectory(D(dir));
    ASSERT_EQ(fs_->ChangeDirectory("C:\\HERE"), kDosOk);
    // Every stamp expected below, such as the head "3/5/1993 - 9:05", follows from this time.
    clock_.SetLocalNow(DosDateTime{1993, 3, 5, 9, 5, 0});
    cfg_.Set("BbsType", "SF")
        .Set("BasePort", "0000")
        .Set("DownloadPath", "D:\\UP")
        .Set("WorkPath", "D:\\WORK");
    cfg_.Set("MovePath", "D:\\GOOD")
        .Set("BadPath", "D:\\BAD")
        .Set("ReportFile", "NONE")
        .Set("BannerFile", "NONE");
    // ArchiverSuffix1 is given in lower case, and ReturnsToTheStartAfterUploadsOnAnotherDrive
    // checks that it reads back in upper case.
    cfg_.Set("ScannerProgram", "scan")
        .Set("MoveProgram", "mover")
        .Set("ArchiverSuffix1", "zip")
        .Set("ArchiverProgram1", "unzip")
        .Set("ArchiverOptions1", "-o");
  }
  // The configuration is written at call time with CRLF line ends, so a cfg_.Set in a test body
  // before Run takes effect. The first argument is the configuration directory and the rest are
  // uploads.
  int Run(std::vector<std::string> arguments) {
    WriteHostFile(C("BBS/zelmor.cfg"), cfg_.Text("\r\n"));
    state().arguments = std::move(arguments);
    return RunTester(*tester_);
  }
  // GetCurrentDirectory with drive 0 asks for the current drive. Drive 1 is A:, so drive 3 with
  // "\HERE" gives "C:\HERE".
  std::string CurrentPlace() {
    std::string dir;
    EXPECT_EQ(fs_->GetCurrentDirectory(0, &dir), kDosOk);
    return std::string(1, static_cast<char>('A' + fs_->CurrentDrive() - 1)) + ":" + dir;
  }

  ConfigLines cfg_;
};

// None of these argument lists leads to a zelmor.cfg: no arguments, a missing directory, C:\HERE
// with its trailing backslash, or a bare drive. Each one must stop with kExitUsage before any
// window, caller byte, child or log.
TEST_F(RunTest, UsageStopWhenTheConfigurationIsMissing) {
  struct Case {
    std::vector<std::string> arguments;
  };
  const Case cases[] = {{{}}, {{"C:\\NOWHERE", "*.ZIP"}}, {{"C:\\HERE\\"}}, {{"C:"}}};
  for (const Case& c : cases) {
    // Cleared per case, so each case must produce exactly one usage text.
    console_.text.clear();
    state().arguments = c.arguments;
    EXPECT_EQ(RunTester(*tester_), kExitUsage);
    EXPECT_EQ(console_.text, kUsage);
  }
  EXPECT_FALSE(HostExists(temp_.Join("screen.log"))) << "no window was written";
  EXPECT_FALSE(screen_->AnyWindowOpen());
  EXPECT_EQ(*sent_, "");
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_FALSE(HostExists(C("HERE/zelmor.log")));
}

// The configuration directory is matched with or without a trailing backslash and in either case.
// The start-up line end is the only console output.
TEST_F(RunTest, ConfigurationIsFoundWithOrWithoutTrailingBackslash) {
  for (const char* dir : {"C:\\BBS", "C:\\BBS\\", "c:\\bbs"}) {
    console_.text.clear();
    EXPECT_EQ(Run({dir}), 0) << dir;
    EXPECT_EQ(console_.text, "\n") << dir;
  }
}

TEST_F(RunTest, RunWithoutUploadsShowsHeaderSpaceAndDone) {
  cfg_.Set("BasePort", "3F8H");
  EXPECT_EQ(Run({"C:\\BBS"}), 0);
  EXPECT_FALSE(screen_->AnyWindowOpen());
  const std::vector<std::string> lines = ScreenLines();
  ASSERT_FALSE(lines.empty());
  // C:\BBS holds no drop file, so the first screen line reports the missing user info file.
  EXPECT_EQ(lines.front(), "ExecutionWindow: Not Found User Info File");
  // Only the line count and the prefix of the first line are pinned.
  EXPECT_EQ(WindowLines(lines, "DriveWindow").size(), 4u);
  EXPECT_EQ(
      WindowLines(lines, "DriveWindow").at(0).rfind("Space On Down drive (D)     : ", 0),
      0u);
  std::vector<std::string> result = WindowLines(lines, "ResultWindow");
  ASSERT_GE(result.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(result.end() - 3, result.end()),
            (std::vector<std::string>{"", "ZELMOR is done ...", ""}));
  const std::string done = "\r\nZELMOR is done ...\r\n\r\n";
  ASSERT_GE(sent_->size(), done.size());
  EXPECT_EQ(sent_->substr(sent_->size() - done.size()), done);
  EXPECT_EQ(sent_->rfind("\r\n\r\n" + std::string(TitleLine), 0), 0u);
  // With no upload there is no log line, so the run never creates zelmor.log.
  EXPECT_FALSE(HostExists(C("BBS/zelmor.log")));
  EXPECT_EQ(CurrentPlace(), "C:\\HERE");
}

// The uploads are on D: while the run starts on C:\HERE, and the run must end back in C:\HERE.
TEST_F(RunTest, ReturnsToTheStartAfterUploadsOnAnotherDrive) {
  WriteHostFile(D("UP/NOTE.TXT"), "text");
  WriteHostFile(D("UP/README"), "text");
  // The "child" moves time on: the log keeps the time the run began.
  runner_.answer = [this](const RecordedCall&) {
    clock_.SetLocalNow(DosDateTime{1993, 3, 5, 10, 40, 0});
    return uint16_t{0};
  };
  EXPECT_EQ(Run({"C:\\BBS", "NOTE.TXT", "README"}), 0);
  EXPECT_EQ(CurrentPlace(), "C:\\HERE");
  const std::string head = "3/5/1993 - 9:05 \xC4\xC4> ";
  // The "move program" moves nothing, and the log says so.
  EXPECT_EQ(ReadHostFile(C("BBS/zelmor.log")),
            head + "RECEIVING : NOTE.TXT BY \r\n" + head +
                "NOT MOVED, move failed : NOTE.TXT <  > Err=0\r\n" + head +
                "RECEIVING : README BY \r\n" + head +
                "NOT MOVED, move failed : README <  > Err=0\r\n");
  EXPECT_FALSE(runner_.calls().empty());
  EXPECT_EQ(state().config.ArchiverSuffix[0], "ZIP") << "suffixes are upper-cased";
  std::vector<std::string> result = WindowLines(ScreenLines(), "ResultWindow");
  ASSERT_GE(result.size(), 2u);
  EXPECT_EQ(result[result.size() - 2], "ZELMOR is done ...");
}

// What a run as root writes belongs to root: the log says so once, before
// the first upload, and only when there is an upload.
TEST_F(RunTest, RunAsRootSaysSoOnceInTheLog) {
  const std::string head = "3/5/1993 - 9:05 \xC4\xC4> ";
  const std::string root_line =
      head +
      "RUNNING AS ROOT : files it writes (stamped archives, log, report) belong to "
      "root; run it as the BBS user < \r\n";
  struct Case {
    bool as_root;
    std::vector<std::string> uploads;
    bool logged;
  };
  // As root with two uploads, the root line opens the log. As root with no upload, or with only a
  // missing one, the log does not begin with that line. A run that is not root never writes it.
  const Case cases[] = {
      {true, {"NOTE.TXT", "README"}, true},
      {true, {}, false},
      {true, {"MISSING.TXT"}, false},
      {false, {"NOTE.TXT", "README"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.uploads) + (c.as_root ? " as root" : ""));
    // Each case starts from the same two uploads and from no log.
    WriteHostFile(D("UP/NOTE.TXT"), "text");
    WriteHostFile(D("UP/README"), "text");
    std::filesystem::remove(C("BBS/zelmor.log"));
    state().RunsAsRoot = c.as_root;
    std::vector<std::string> arguments = {"C:\\BBS"};
    arguments.insert(arguments.end(), c.uploads.begin(), c.uploads.end());
    EXPECT_EQ(Run(arguments), 0);
    const std::string log =
        HostExists(C("BBS/zelmor.log")) ? ReadHostFile(C("BBS/zelmor.log")) : "";
    // A match at offset 0 means the root line is the log's very first line.
    EXPECT_EQ(log.rfind(root_line, 0) == 0, c.logged) << log;
    // Whatever the case, the line appears at most once.
    const size_t first = log.find("RUNNING AS ROOT");
    EXPECT_TRUE(first == std::string::npos ||
                log.find("RUNNING AS ROOT", first + 1) == std::string::npos)
        << log;
  }
}

TEST_F(RunTest, RefusedWorkDirectoryTestsNothing) {
  // A work directory equal to the download directory is refused. Nothing runs, the upload stays in
  // place and the exit is kExitUnsafeWorkDirectory.
  cfg_.Set("WorkPath", "D:\\UP");  // the work directory is the download directory
  WriteHostFile(D("UP/GAME.ZIP"), "zip");
  EXPECT_EQ(Run({"C:\\BBS", "*.ZIP"}), kExitUnsafeWorkDirectory);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_TRUE(HostExists(D("UP/GAME.ZIP")));
  EXPECT_FALSE(screen_->AnyWindowOpen());
  EXPECT_EQ(CurrentPlace(), "C:\\HERE");
  // Every run ends so, also one that tested nothing.
  std::vector<std::string> result = WindowLines(ScreenLines(), "ResultWindow");
  ASSERT_GE(result.size(), 2u);
  EXPECT_EQ(result[result.size() - 2], "ZELMOR is done ...");
}

// A kernel without Landlock, as the probe at start-up finds it.
TEST_F(RunTest, ChildrenThatCannotBeConfinedAreLoggedOrRefused) {
  struct Case {
    ConfineMode mode;
    int abi;
    int exit;
    std::string log;  // the line about the children, after the stamp; "" for none
  };
  const Case cases[] = {
      // Unconfined runs go on (their log line comes with the first child,
      // child_watch_test.cc).
      {ConfineMode::kAuto, 0, 0, ""},
      {ConfineMode::kRequire, 0, kExitUnsafeWorkDirectory,
       "CHILDREN NOT CONFINED : the kernel has no Landlock (ZELM_CONFINE=require); no "
       "upload tested"},
      {ConfineMode::kOff, 7, 0, ""},
      {ConfineMode::kAuto, 7, 0, ""},
      {ConfineMode::kRequire, 7, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    // The probe answers with c.abi, where 0 means no Landlock. The tester gets the status by
    // address, so status must outlive Run.
    FakeLandlockProbe probe(c.abi);
    const ConfinementStatus status = ProbeConfinement(c.mode, probe);
    tester_->services.confinement = &status;
    runner_.ClearCalls();
    WriteHostFile(D("UP/GAME.ZIP"), "zip");
    unlink(C("BBS/zelmor.log").c_str());
    EXPECT_EQ(Run({"C:\\BBS", "*.ZIP"}), c.exit);
    const std::string log = ReadHostFile(C("BBS/zelmor.log"));
    const size_t at = log.find("CHILDREN");
    // Cuts the line at its CRLF. A log without "CHILDREN" gives "", which matches the cases that
    // expect no line.
    EXPECT_EQ(at == std::string::npos ? "" : log.substr(at, log.find("\r\n", at) - at),
              c.log);
    if (c.exit != 0) {
      // Nothing run, nothing moved.
      EXPECT_TRUE(runner_.calls().empty());
      EXPECT_TRUE(HostExists(D("UP/GAME.ZIP")));
    } else {
      EXPECT_FALSE(runner_.calls().empty());
    }
    // Detached because status dies with this iteration, and no later case may read the pointer.
    tester_->services.confinement = nullptr;
  }
}

// An empty WorkPath is unusable, but D:\UP holds no *.ZIP, so there is nothing to test: the exit
// is 0 and no program starts.
TEST_F(RunTest, UnsafeWorkDirectoryDoesNotMatterWithoutUploads) {
  cfg_.Set("WorkPath", "");
  EXPECT_EQ(Run({"C:\\BBS", "*.ZIP"}), 0);
  EXPECT_TRUE(runner_.calls().empty());
}

TEST_F(RunTest, CallerWhoStopsReadingIsGivenUpOnceAndTheRunEnds) {
  struct Case {
    size_t takes;  // bytes the line takes before the caller stops reading
    int64_t stall_micros;
    std::string log;  // after the stamp
  };
  // A stall of 1'000'000 microseconds is written as "1 s" and 500'000 as "0.5 s". A sink that
  // takes 100'000 bytes takes everything this run sends, so the caller is never given up and no
  // log appears.
  const Case cases[] = {
      {10, 1'000'000, "CALLER LINE GIVEN UP, it took no byte for 1 s <> JOHN SMITH\r\n"},
      {0, 500'000, "CALLER LINE GIVEN UP, it took no byte for 0.5 s <> JOHN SMITH\r\n"},
      {100'000, 1'000'000, ""},  // a caller who reads everything
  };
  cfg_.Set("BasePort", "3F8H");
  // door.sys supplies the name JOHN SMITH that ends the log line.
  WriteHostFile(C("BBS/door.sys"), "COM1:\r\nJOHN SMITH\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.takes);
    auto sink = std::make_unique<StoppingSink>(&clock_, c.takes);
    auto received = sink->received();
    CallerLineOptions options;
    options.stall_micros = c.stall_micros;
    // The old tester is released before the caller line is replaced, and UseFileSystem runs
    // afterwards so that the next Run has a tester again.
    tester_.reset();
    caller_ = std::make_unique<CallerLine>(std::move(sink), clock_, options);
    UseFileSystem(*fs_);
    unlink(C("BBS/zelmor.log").c_str());
    EXPECT_EQ(Run({"C:\\BBS"}), 0);
    const std::string log =
        HostExists(C("BBS/zelmor.log")) ? ReadHostFile(C("BBS/zelmor.log")) : "";
    EXPECT_EQ(log, c.log.empty() ? "" : StampText(RunStamp{1993, 3, 5, 9, 5}) + c.log);
    // Every byte before the stop, in order; nothing after it.
    const std::string header = "\r\n\r\n" + std::string(TitleLine) + "\r\nVersion - ";
    // If the stop falls inside the header, exactly the first c.takes bytes arrived. Otherwise the
    // whole header arrived, and it is checked as a prefix.
    if (c.takes < header.size()) {
      EXPECT_EQ(*received, header.substr(0, c.takes));
    } else {
      EXPECT_EQ(received->substr(0, header.size()), header);
    }
  }
}

}  // namespace
}  // namespace zelm
