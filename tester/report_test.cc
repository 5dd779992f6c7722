/*
 * Checks the stamp text, the report and log lines, OpenForAdding and the step headings against the
 * file system and screen set up by TesterCoreTest. ReportTest fixes the run stamp, sets the start
 * place to drive 3 with \BBS, and holds two uploads with the second one current. Each test starts
 * in D:\UP, so it can check that every call went back to C:\BBS. TestStepTest adds the two windows
 * and clears LocalMode, so bytes sent to the caller are recorded in sent_.
 */
#include "tester/report.h"

#include <gtest/gtest.h>

#include "tester/tester_core_test_support.h"

namespace zelm {
namespace {

// Must match, byte for byte, the separator that StampText appends.
const std::string kArrow = " \xC4\xC4> ";

TEST(StampTextTest, MonthDayYearHourAndTwoDigitMinute) {
  struct Case {
    RunStamp run;
    std::string text;
  };
  // Single-digit minutes are padded (5 gives 05, 0 gives 00), hours are never padded (9, 0), and
  // two-digit months and days pass through unchanged.
  const Case cases[] = {
      {{1993, 3, 5, 9, 5}, "3/5/1993 - 9:05"},
      {{1993, 3, 5, 14, 30}, "3/5/1993 - 14:30"},
      {{1993, 3, 5, 0, 7}, "3/5/1993 - 0:07"},
      {{2026, 12, 31, 23, 59}, "12/31/2026 - 23:59"},
      {{2000, 1, 1, 0, 0}, "1/1/2000 - 0:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(StampText(c.run), c.text + kArrow) << c.text;
}

class ReportTest : public TesterCoreTest {
 protected:
  void SetUp() override {
    TesterCoreTest::SetUp();
    // An ASSERT in the base SetUp only leaves that function, so a fatal failure is checked here
    // before anything is built on it.
    if (HasFatalFailure()) return;
    MakeHostDirectory(C("BBS"));
    MakeHostDirectory(D("UP"));
    TesterState& s = state();
    s.Run = RunStamp{1993, 3, 5, 9, 5};
    // CurrentPlace turns drive 3 into 'A' + 2, that is C.
    s.StartDrive = 3;
    s.StartDir = "\\BBS";
    s.LogFilePath = "C:\\BBS\\zelmor.log";
    s.CallerLine = "JOHN SMITH";
    s.UploadList = {UploadEntry{"FIRST.ZIP", "ZIP", {}},
                    UploadEntry{"GAME.ZIP", "ZIP", {}}};
    // Index 1 makes GAME.ZIP the upload that is reported and logged.
    s.CurrentUpload = 1;
    // The pipeline calls these from the download directory.
    ASSERT_EQ(fs_->ChangeDirectory("D:\\UP"), kDosOk);
  }
  std::string CurrentPlace() {
    std::string dir;
    EXPECT_EQ(fs_->GetCurrentDirectory(0, &dir), kDosOk);
    return std::string(1, static_cast<char>('A' + fs_->CurrentDrive() - 1)) + ":" + dir;
  }
  const std::string head_ = "3/5/1993 - 9:05" + kArrow;
};

TEST_F(ReportTest, ReportLineOfEachKind) {
  // Resolved after ReturnToStart, so the file lands in C:\BBS rather than D:\UP.
  state().config.ReportFile = "REPORT.TXT";  // relative: taken from StartDir
  struct Case {
    ProblemKind kind;
    uint16_t last_result;
    std::string text;
  };
  const Case cases[] = {
      {ProblemKind::kArchive, 2, "Archive problem: GAME.ZIP < JOHN SMITH > Err=2\r\n"},
      {ProblemKind::kScanner, 0, "Scanner problem: GAME.ZIP < JOHN SMITH > Err=0\r\n"},
      {ProblemKind::kDate, 0, "Date problem: GAME.ZIP < JOHN SMITH > Err=0\r\n"},
      {ProblemKind::kDeviceTest, 65535,
       "Device Test problem: GAME.ZIP < JOHN SMITH > Err=65535\r\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    // Each case starts again from D:\UP, so the return to the start place is proven for every
    // call. `expected` grows with each case because the file is appended to, not recreated.
    ASSERT_EQ(fs_->ChangeDirectory("D:\\UP"), kDosOk);
    state().LastResult = c.last_result;
    ReportProblem(*tester_, c.kind);
    expected += head_ + c.text;
    EXPECT_EQ(ReadHostFile(C("BBS/REPORT.TXT")), expected);
    EXPECT_EQ(CurrentPlace(), "C:\\BBS") << "StartDrive and StartDir stay current";
  }
}

// The exact word "NONE" returns before ReturnToStart, so the place stays D:\UP and no file is
// made. Lowercase "none" is treated as an ordinary name.
TEST_F(ReportTest, NoneSwitchesTheReportOffOnlyInCapitals) {
  state().config.ReportFile = "NONE";
  ReportProblem(*tester_, ProblemKind::kArchive);
  EXPECT_EQ(CurrentPlace(), "D:\\UP") << "nothing changes";
  EXPECT_FALSE(HostExists(C("BBS/NONE")));
  EXPECT_FALSE(HostExists(D("UP/NONE")));

  state().config.ReportFile = "none";
  ReportProblem(*tester_, ProblemKind::kDate);
  EXPECT_EQ(ReadHostFile(C("BBS/none")),
            head_ + "Date problem: GAME.ZIP < JOHN SMITH > Err=0\r\n");
  EXPECT_EQ(CurrentPlace(), "C:\\BBS");
}

TEST_F(ReportTest, ReceptionLinesAreAddedToTheLog) {
  // Content written beforehand must survive, which shows the log is appended to.
  WriteHostFile(C("BBS/zelmor.log"), "older line\r\n");
  LogReception(*tester_);
  EXPECT_EQ(CurrentPlace(), "C:\\BBS");
  // The first upload and an empty caller line: the line then ends in "BY " followed by CR LF.
  state().CurrentUpload = 0;
  state().CallerLine = "";
  LogReception(*tester_);
  EXPECT_EQ(ReadHostFile(C("BBS/zelmor.log")),
            "older line\r\n" + head_ + "RECEIVING : GAME.ZIP BY JOHN SMITH\r\n" + head_ +
                "RECEIVING : FIRST.ZIP BY \r\n");
}

TEST_F(ReportTest, LogIsCreatedWhenMissingAndCarriesTheWholeCallerLine) {
  // 61 characters, all expected back, so the caller line is not shortened.
  state().CallerLine = std::string(61, 'W');
  LogReception(*tester_);
  EXPECT_EQ(ReadHostFile(C("BBS/zelmor.log")),
            head_ + "RECEIVING : GAME.ZIP BY " + std::string(61, 'W') + "\r\n");
}

TEST_F(ReportTest, LogInAMissingDirectoryIsLostQuietly) {
  // No directory is made for the log, yet the start place is still current afterwards.
  state().LogFilePath = "C:\\NOWHERE\\zelmor.log";
  LogReception(*tester_);
  EXPECT_FALSE(HostExists(C("NOWHERE")));
  EXPECT_EQ(CurrentPlace(), "C:\\BBS");
}

TEST_F(ReportTest, OpenForAddingNeverTruncatesWhatIsNotAPlainFile) {
  RequireUserXattrs();
  WriteHostFile(C("BBS/hidden.log"), "keep me\r\n");
  // With the hidden bit set, IsPlainFile refuses the file and its existing name keeps Create from
  // running.
  ASSERT_TRUE(SetDosAttrib(C("BBS/hidden.log"), "0x22"));
  EXPECT_EQ(OpenForAdding(*tester_, "C:\\BBS\\hidden.log"), kInvalidHandle);
  EXPECT_EQ(ReadHostFile(C("BBS/hidden.log")), "keep me\r\n");
  // A directory's name is refused in the same way.
  EXPECT_EQ(OpenForAdding(*tester_, "C:\\BBS"), kInvalidHandle);
}

TEST_F(ReportTest, OpenForAddingAppendsOrCreates) {
  WriteHostFile(C("BBS/a.txt"), "one\r\n");
  // a.txt exists and is appended to; b.txt is missing and is created.
  for (const char* path : {"C:\\BBS\\a.txt", "C:\\BBS\\b.txt"}) {
    FileHandle file = OpenForAdding(*tester_, path);
    ASSERT_NE(file, kInvalidHandle) << path;
    EXPECT_EQ(fs_->Write(file, "two\r\n"), kDosOk);
    EXPECT_EQ(fs_->Close(file), kDosOk);
  }
  EXPECT_EQ(ReadHostFile(C("BBS/a.txt")), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadHostFile(C("BBS/b.txt")), "two\r\n");
}

class TestStepTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    if (HasFatalFailure()) return;
    // With LocalMode cleared, bytes for the caller reach sent_; the last test shows that local
    // mode sends nothing.
    state().LocalMode = false;
    state().ExecutionWindow = screen_->Open(
        WindowSpec{"ExecutionWindow", 0, 0, 79, 8, 15, 0, 15, 1, FrameStyle::kDouble});
    state().ResultWindow = screen_->Open(
        WindowSpec{"ResultWindow", 0, 9, 79, 18, 15, 3, 0, 3, FrameStyle::kDouble});
  }
};

TEST_F(TestStepTest, ProcessingLineOnBothWindowsAndToTheCaller) {
  ShowTestStep(*tester_, 0);
  // Step 0 ends both window lines and sends CR LF to the caller.
  EXPECT_EQ(*sent_, "Processing : GAME.ZIP\r\n");
  EXPECT_EQ(Lines("ExecutionWindow"),
            (std::vector<std::string>{"Processing : GAME.ZIP"}));
  EXPECT_EQ(Lines("ResultWindow"), (std::vector<std::string>{"Processing : GAME.ZIP"}));
  EXPECT_EQ(screen_->Current(), state().ResultWindow);
}

TEST_F(TestStepTest, HeadingsAreLeftOpenForTheirResult) {
  const std::string headings[] = {
      "Testing Archive File Integrity ...... ",
      "Scanning Archive File for Viruses ... ",
      "Testing Archive File for Valid Date ... ",
      "Testing Archive File for Scratch .... ",
  };
  for (int step = 1; step <= 4; ++step) {
    const std::string& heading = headings[step - 1];
    // ExecutionWindow is made current first, so the check shows that ShowTestStep moves output to
    // ResultWindow.
    screen_->MakeCurrent(state().ExecutionWindow);
    ShowTestStep(*tester_, step);
    EXPECT_EQ(screen_->Current(), state().ResultWindow);
    // Writing to the current window completes the heading's line, which proves the line was left
    // open.
    screen_->Write("Ok !");
    screen_->LineEnd();
    EXPECT_EQ(Lines("ResultWindow").back(), heading + "Ok !") << step;
  }
  // Steps 1 to 4 send no line ends.
  EXPECT_EQ(*sent_, headings[0] + headings[1] + headings[2] + headings[3]);
  EXPECT_TRUE(Lines("ExecutionWindow").empty());
}

TEST_F(TestStepTest, NothingIsSentInLocalMode) {
  state().LocalMode = true;
  ShowTestStep(*tester_, 0);
  ShowTestStep(*tester_, 2);
  EXPECT_EQ(*sent_, "");
  // The windows still get the heading in local mode.
  EXPECT_EQ(Lines("ResultWindow").front(), "Processing : GAME.ZIP");
}

}  // namespace
}  // namespace zelm
