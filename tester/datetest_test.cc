/*
 * Tests the date check in two layers. Table cases cover DateYearNumber and DosDateYear.
 * PipelineTest cases stamp an upload's host file with a date, set DateYear and run DateTest, then
 * check the verdict, the text sent to the caller, the ResultWindow lines and that the place ends
 * as C:\UP. Two failure cases show that an upload that cannot be opened read-write, or is not
 * there at all, passes with the open-error message.
 */
#include "tester/datetest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

struct YearCase {
  std::string text;
  std::optional<uint32_t> number;
};

TEST(DateYearNumberTest, OnlyDigitsAfterOnePlusAreANumber) {
  const YearCase cases[] = {
      {"1990", 1990},          {"+1990", 1990},         {"0", 0},
      {"", std::nullopt},      {"+", std::nullopt},     {"-1990", std::nullopt},
      {"19x0", std::nullopt},  {" 1990", std::nullopt}, {"1990 ", std::nullopt},
      {"++199", std::nullopt},
  };
  for (const YearCase& c : cases) {
    EXPECT_EQ(DateYearNumber(c.text), c.number) << "\"" << c.text << "\"";
  }
}

TEST(DosDateYearTest, YearBitsCountFrom1980) {
  // No year bits are set, so the year is 1980 itself.
  EXPECT_EQ(DosDateYear(0x0021), 1980u);
  // 10<<9 is 0x1400; or-ing 0x21 adds day 1 and month 1, and the year reads 1980+10.
  EXPECT_EQ(DosDateYear(static_cast<uint16_t>((1990 - 1980) << 9 | 0x21)), 1990u);
  // 0xFFFF>>9 is 127, the top of the seven year bits, so 1980+127 gives 2107.
  EXPECT_EQ(DosDateYear(0xFFFF), 2107u);
}

// A host date for the upload, the DateYear text, and the verdict expected.
struct DateCase {
  int year, month, day;
  std::string date_year;
  DateVerdict verdict;
};

class DateTestCases : public PipelineTest,
                      public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateTestCases, JudgesTheUploadsOwnYear) {
  const DateCase& c = GetParam();
  AddUpload("GAME.ZIP");
  SetHostDate(C("UP/GAME.ZIP"), c.year, c.month, c.day);
  state().config.DateYear = c.date_year;
  screen_->MakeCurrent(state().ResultWindow);

  EXPECT_EQ(DateTest(*tester_), c.verdict);
  const bool pass = c.verdict == DateVerdict::kPass;
  // The date step's title comes before the verdict; the doubled CRLF comes from DateTest's two
  // SendCrLfToCaller calls.
  EXPECT_EQ(Sent(), std::string("Testing Archive File for Valid Date ... ") +
                        (pass ? "Ok  !" : "Bad  !") + "\r\n\r\n");
  EXPECT_EQ(
      Lines("ResultWindow"),
      (std::vector<std::string>{std::string("Testing Archive File for Valid Date ... ") +
                                    (pass ? "Ok !" : "Bad !"),
                                ""}));
  // DateTest enters the download directory and leaves the place there.
  EXPECT_EQ(Place(), "C:\\UP");
}

// 1989-12-31 against 1990 fails because only the year counts. "+1990" reads as 1990. Empty, "19x0"
// and "-1990" read as no number, so even a 1985 date passes.
INSTANTIATE_TEST_SUITE_P(
    Years, DateTestCases,
    ::testing::Values(DateCase{1990, 6, 1, "1990", DateVerdict::kFail},
                      DateCase{1989, 12, 31, "1990", DateVerdict::kFail},
                      DateCase{1991, 1, 1, "1990", DateVerdict::kPass},
                      DateCase{2050, 1, 1, "1990", DateVerdict::kPass},
                      DateCase{2020, 1, 1, "2020", DateVerdict::kFail},
                      DateCase{1985, 1, 1, "", DateVerdict::kPass},
                      DateCase{1985, 1, 1, "19x0", DateVerdict::kPass},
                      DateCase{1985, 1, 1, "-1990", DateVerdict::kPass},
                      DateCase{1985, 1, 1, "+1990", DateVerdict::kFail}));

using DateTestFailures = PipelineTest;

TEST_F(DateTestFailures, UploadThatCannotBeOpenedPassesWithAMessage) {
  AddUpload("GAME.ZIP");
  SetHostDate(C("UP/GAME.ZIP"), 1985, 1, 1);
  // A read-only file makes the read-write open fail, so the 1985 date is never judged.
  ASSERT_EQ(chmod(C("UP/GAME.ZIP").c_str(), 0444), 0);
  screen_->MakeCurrent(state().ResultWindow);

  EXPECT_EQ(DateTest(*tester_), DateVerdict::kPass);
  EXPECT_EQ(Lines("ResultWindow").front(), "File's Open ERREUR on :GAME.ZIP");
  EXPECT_EQ(Lines("ExecutionWindow"), std::vector<std::string>{});  // no line end yet
}

TEST_F(DateTestFailures, VanishedUploadPassesWithAMessage) {
  // The list names a file never created in UP, so the open fails the same way.
  state().UploadList.push_back(UploadEntry{"GONE.ZIP", "ZIP", {}});
  screen_->MakeCurrent(state().ResultWindow);
  EXPECT_EQ(DateTest(*tester_), DateVerdict::kPass);
  EXPECT_EQ(Lines("ResultWindow").front(), "File's Open ERREUR on :GONE.ZIP");
}

}  // namespace
}  // namespace zelm
