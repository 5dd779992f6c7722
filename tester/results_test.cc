/*
 * Parameterized cases run ShowArchiverResult for each ZIP and ARJ exit code and for one other
 * suffix. Each case compares both windows' lines, the bytes sent to the caller and the log line,
 * while the PipelineTest fixture supplies the stamp, the caller and the start place C:\. Zip and
 * Arj build the common layouts; ARJ code 3 is written out in full because it adds a line. The
 * scanner cases cover its output, local mode and a log that cannot be written.
 */
#include "tester/results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

struct ArchiverCase {
  std::string upload;
  uint16_t result;
  std::vector<std::string> execution;  // ExecutionWindow lines
  std::vector<std::string> window;     // ResultWindow lines
  std::string sent;                    // bytes to the caller
  std::string log_reason;              // after the name in the log line
};

// Lets each parameter instance be named by suffix and code in failure messages.
std::ostream& operator<<(std::ostream& out, const ArchiverCase& c) {
  return out << c.upload << " exit " << c.result;
}

const std::string kAbnormal = "Archiver reports abnormal result test ...";

// The ZIP part: the reason line, "Please Verify : " and the name.
ArchiverCase Zip(uint16_t result, std::string execution, std::string window,
                 std::string caller, std::string log) {
  // The window holds the mark, the reason line (empty when the code has no result text), the
  // verify line and a blank line. The caller gets the same content with CR LF.
  return ArchiverCase{"GAME.ZIP",
                      result,
                      {execution, kAbnormal},
                      {"  Bad !", window, "Please Verify : GAME.ZIP", ""},
                      "  Bad !\r\n" + caller + "\r\nPlease Verify : GAME.ZIP\r\n\r\n",
                      log};
}

// ARJ codes other than 3 give only the mark and a blank line.
ArchiverCase Arj(uint16_t result, std::string execution, std::string log) {
  return ArchiverCase{"GAME.ARJ",        result, {execution, kAbnormal}, {"  Bad !", ""},
                      "  Bad !\r\n\r\n", log};
}

class ArchiverResultTest : public PipelineTest,
                           public ::testing::WithParamInterface<ArchiverCase> {};

TEST_P(ArchiverResultTest, ShowsSendsAndLogsTheTextsOfTheExitCode) {
  const ArchiverCase& c = GetParam();
  AddUpload(c.upload);
  ShowArchiverResult(*tester_, c.result);

  EXPECT_EQ(Lines("ExecutionWindow"), c.execution);
  EXPECT_EQ(Lines("ResultWindow"), c.window);
  EXPECT_EQ(Sent(), c.sent);
  // The reason follows the name directly; the reason texts themselves begin with ": ".
  EXPECT_EQ(Log(), kStamp + c.upload + c.log_reason +
                       " < JOHN SMITH > Err=" + std::to_string(c.result) + kCrLf);
  // The start place remains current after the logging.
  EXPECT_EQ(Place(), "C:\\");
}

INSTANTIATE_TEST_SUITE_P(
    Zip, ArchiverResultTest,
    ::testing::Values(
        Zip(1, "ZIP : Warning error (such as failed CRC check) ", "FAIL on CRC Check",
            "FAIL on CRC Check ", ": Fail on CRC check"),
        Zip(2, "ZIP : Error in file ", "ERROR in ZIP file", "ERROR in ZIP file ",
            ": Error in file"),
        Zip(3, "ZIP : Error in file ", "ERROR in ZIP file", "ERROR in ZIP file ",
            ": Error in file"),
        Zip(4, "ZIP : Insufficient Memory ", "", "", ": Insufficient Memory"),
        Zip(8, "ZIP : Insufficient Memory ", "", "", ": Insufficient Memory"),
        Zip(9, "", "", "", ": File Not Found"), Zip(10, "", "", "", ""),
        Zip(50, "ZIP : Disk Full ", "", "", ": Disk Full"),
        Zip(51, "ZIP : Unexpected EOF in file", "Unexpected EOF in ZIP file",
            "Unexpected EOF in ZIP file", ": Unexpected EOF in file"),
        Zip(65535, "", "", "", "")));

INSTANTIATE_TEST_SUITE_P(
    Arj, ArchiverResultTest,
    ::testing::Values(Arj(1, "", ""), Arj(2, "ARJ : fatal error", ": fatal error"),
                      ArchiverCase{"GAME.ARJ",
                                   3,
                                   {"ARJ : CRC error (header or file", kAbnormal},
                                   {"  Bad !", "CRC Error", ""},
                                   "  Bad !\r\nCRC Error\r\n\r\n",
                                   ": CRC error (header or file"},
                      Arj(4, "ARJ : SECURITY error", ": SECURITY error"),
                      Arj(5, "ARJ : disk full or write error",
                          ": disk full or write error"),
                      Arj(8, "ARJ : not enough memory", ": not enough memory"),
                      Arj(9, "", "")));

// No kind: no reason line, not even its line end, and no "Please Verify".
INSTANTIATE_TEST_SUITE_P(
    Other, ArchiverResultTest,
    ::testing::Values(ArchiverCase{
        "GAME.LZH", 1, {kAbnormal}, {"  Bad !", ""}, "  Bad !\r\n\r\n", ""}));

using ScannerResultTest = PipelineTest;

// The expected current window follows ShowScannerResult's order, whose last window output is
// ExecutionWindow's line end.
TEST_F(ScannerResultTest, TellsEveryoneWithoutTheExitCode) {
  AddUpload("GAME.ZIP");
  ShowScannerResult(*tester_);
  EXPECT_EQ(Lines("ExecutionWindow"),
            (std::vector<std::string>{"Scanner reports abnormal result test ...",
                                      "Please Verify : GAME.ZIP"}));
  EXPECT_EQ(Lines("ResultWindow"),
            (std::vector<std::string>{"  Bad !", "Please Verify :GAME.ZIP", ""}));
  EXPECT_EQ(Sent(), "  Bad !\r\nPlease Verify : GAME.ZIP\r\n\r\n");
  EXPECT_EQ(Log(), kStamp + "SCAN Error on GAME.ZIP <> JOHN SMITH" + kCrLf);
  EXPECT_EQ(screen_->Current(), state().ExecutionWindow);
}

TEST_F(ScannerResultTest, LocalModeSendsNothingButShowsAndLogsTheSame) {
  state().LocalMode = true;
  AddUpload("GAME.ZIP");
  ShowScannerResult(*tester_);
  // Both results are logged in call order, even though nothing is sent.
  ShowArchiverResult(*tester_, 2);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Log(), kStamp + "SCAN Error on GAME.ZIP <> JOHN SMITH" + kCrLf + kStamp +
                       "GAME.ZIP: Error in file < JOHN SMITH > Err=2" + kCrLf);
}

TEST_F(ScannerResultTest, UnwritableLogLosesTheLineButNotTheScreen) {
  MakeHostDirectory(C("BBS/zelmor.log"));  // a directory where the log should be
  AddUpload("GAME.ZIP");
  ShowScannerResult(*tester_);
  EXPECT_EQ(Lines("ResultWindow").front(), "  Bad !");
  EXPECT_EQ(Place(), "C:\\");
}

}  // namespace
}  // namespace zelm
