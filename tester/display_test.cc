/*
 * Checks the windows' placement, colours and titles and the header text. It reads back the fake
 * screen's cells, its UTF-8 snapshot and per-window lines, and the bytes sent to the caller. Start
 * sets the state fields the display reads, then opens and titles the windows, so each test calls
 * it before ShowHeader. Tests that start twice close the windows in between.
 */
#include "tester/display.h"

#include <gtest/gtest.h>

#include "tester/tester_core_test_support.h"

namespace zelm {
namespace {

const std::string kVersion =
    "v1.00 \xE1"
    "eta 4";
const std::string kVersionUtf8 =
    "v1.00 \xC3\x9F"
    "eta 4";  // the screen log is UTF-8

class DisplayTest : public TesterCoreTest {
 protected:
  void Start(bool local_mode, bool user_info_found, const std::string& caller_name) {
    state().LocalMode = local_mode;
    state().UserInfoFound = user_info_found;
    state().CallerName = caller_name;
    OpenTesterWindows(*tester_);
    TitleTesterWindows(*tester_);
  }
  // One screen row in UTF-8.
  std::string Row(int row) {
    // The snapshot holds one line per screen row, so reading row plus one lines leaves the wanted
    // row in line.
    std::istringstream in(screen_->Snapshot());
    std::string line;
    for (int i = 0; i <= row; ++i) std::getline(in, line);
    return line;
  }
};

TEST_F(DisplayTest, HeaderTextsAreFixed) {
  // The title must fit in 40 characters; the version is 12 bytes, with its one non-ASCII letter
  // counted as a single byte.
  EXPECT_LE(TitleLine.size(), 40u);
  EXPECT_NE(TitleLine.find("ZELMOR"), std::string_view::npos);
  EXPECT_EQ(VersionText, kVersion);
  EXPECT_EQ(VersionText.size(), 12u);
}

TEST_F(DisplayTest, WindowsSitWhereTheyBelongInTheirColours) {
  Start(true, false, "");
  struct Case {
    int x, y;
    uint8_t character, attribute;
  };
  // Frame cells take the frame colours and inner cells the text colours: 0x3F at (1,10) is white
  // 15 on cyan 3. Corner cells sit at each spec's left and top and its right and bottom.
  const Case cases[] = {
      {0, 0, 0xC9, 0x1F},  {79, 8, 0xBC, 0x1F},  {1, 1, ' ', 0x0F},   // ExecutionWindow
      {0, 9, 0xC9, 0x30},  {79, 18, 0xBC, 0x30}, {1, 10, ' ', 0x3F},  // ResultWindow
      {0, 19, 0xC9, 0x7F}, {79, 24, 0xBC, 0x7F}, {1, 20, ' ', 0x7F},  // DriveWindow
      {0, 4, 0xBA, 0x1F},  {40, 24, 0xCD, 0x7F},
  };
  for (const Case& c : cases) {
    const Cell& cell = screen_->At(c.x, c.y);
    EXPECT_EQ(cell.character, c.character) << c.x << "," << c.y;
    EXPECT_EQ(cell.attribute, c.attribute) << c.x << "," << c.y;
  }
  // The last window opened, DriveWindow, is left current.
  EXPECT_EQ(screen_->Current(), state().DriveWindow);
  CloseTesterWindows(*tester_);
  EXPECT_FALSE(screen_->AnyWindowOpen());
}

TEST_F(DisplayTest, TitlesFollowLocalMode) {
  Start(true, false, "");
  EXPECT_NE(Row(0).find("EXECUTION"), std::string::npos);
  EXPECT_NE(Row(9).find("RESULT"), std::string::npos);
  CloseTesterWindows(*tester_);

  Start(false, false, "");
  EXPECT_NE(Row(0).find("LOCAL"), std::string::npos);
  EXPECT_EQ(Row(0).find("EXECUTION"), std::string::npos);
  EXPECT_NE(Row(9).find("REMOTE"), std::string::npos);
  // Row 19 is the DriveWindow's top edge: a corner, 78 edge cells and a corner, 80 cells in all
  // with no title text.
  std::string untitled = "\u2554";  // the frame's corners and double lines only
  for (int i = 0; i < 78; ++i) untitled += "\u2550";
  untitled += "\u2557";
  EXPECT_EQ(Row(19), untitled) << "the DriveWindow has no title";
}

TEST_F(DisplayTest, RemoteHeaderWithCallerName) {
  Start(false, true, "JOHN");
  ShowHeader(*tester_);
  EXPECT_EQ(*sent_, "\r\n\r\n" + std::string(TitleLine) + "\r\nVersion - " + kVersion +
                        "\r\n\r\nWelcome JOHN\r\n\r\n"
                        "Some test will be applied to the upload(s)\r\n\r\n");
  const std::vector<std::string> screen_header = {"", std::string(TitleLine),
                                                  "Version - " + kVersionUtf8, ""};
  // Each window shows the header as four lines, the first one empty.
  EXPECT_EQ(Lines("ExecutionWindow"), screen_header);
  std::vector<std::string> result = screen_header;
  result.insert(result.end(),
                {"Welcome JOHN", "", "Some test will be applied to the upload(s)", ""});
  EXPECT_EQ(Lines("ResultWindow"), result);
  EXPECT_EQ(screen_->Current(), state().ResultWindow);
}

TEST_F(DisplayTest, NoWelcomeWithoutDropFileAndNothingSentLocally) {
  Start(false, false, "");
  ShowHeader(*tester_);
  EXPECT_EQ(sent_->find("Welcome"), std::string::npos);
  EXPECT_NE(sent_->find("\r\n\r\nSome test"), std::string::npos);
  // Without the welcome, the test line is the result window's fifth line, index 4, right after the
  // four header lines.
  EXPECT_EQ(Lines("ResultWindow").at(4), "Some test will be applied to the upload(s)");

  CloseTesterWindows(*tester_);
  // The second run starts with caller bytes already sent, so local mode is checked by the size not
  // growing.
  const size_t sent_before = sent_->size();
  Start(true, true, "JOHN");
  ShowHeader(*tester_);
  EXPECT_EQ(sent_->size(), sent_before) << "local mode sends nothing";
}

TEST_F(DisplayTest, FullCallerNameIsShownWhole) {
  // A 28-character name reaches both the caller and the window uncut.
  const std::string name(28, 'N');
  Start(false, true, name);
  ShowHeader(*tester_);
  EXPECT_NE(sent_->find("Welcome " + name + "\r\n"), std::string::npos);
  EXPECT_EQ(Lines("ResultWindow").at(4), "Welcome " + name);
}

TEST_F(DisplayTest, EachByteToTheCallerHasItsPause) {
  state().LocalMode = false;
  SendCrLfToCaller(*tester_);
  EXPECT_EQ(*sent_, "\r\n");
  // Two bytes are sent and the fake clock records two pauses.
  EXPECT_EQ(clock_.pauses().size(), 2u);
  SendToCaller(*tester_, "");
  EXPECT_EQ(clock_.pauses().size(), 2u) << "an empty text neither sends nor pauses";
  state().LocalMode = true;
  // In local mode neither the text nor the line ends reach the caller, so sent_ is unchanged.
  SendToCaller(*tester_, "abc");
  SendCrLfToCaller(*tester_);
  EXPECT_EQ(*sent_, "\r\n");
}

}  // namespace
}  // namespace zelm
