/*
 * Tests ReadField by scripting keys and reading the screen back. The table test feeds a value, a
 * width and a key string to ReadField in a window like the editor's. It checks the returned text,
 * that every scripted key was read (so Enter came last) and that the row from the start position
 * shows the text. The drawing fixture fills the value's cells with dots between brackets first.
 * Its tests can then see which cells were written, blanked or left alone, where the cursor ends
 * and which colour is used.
 */
#include "editor/read_field.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "editor/editor_test_support.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/scripted_keyboard.h"

namespace zelm {
namespace {

// A window like the editor's field window; values start at column 10, line 3.
constexpr int kWindowLeft = 1, kWindowTop = 1;
// Window-relative start cell. kStartX and kStartY add the window's origin, so they are screen cell
// 11, 4.
constexpr int kStartColumn = 10, kStartLine = 3;
constexpr int kStartX = kWindowLeft + kStartColumn, kStartY = kWindowTop + kStartLine;

WindowSpec TestWindow() {
  WindowSpec layout{"FieldWindow",      kWindowLeft, kWindowTop, 79, 19, 15, 1, 15, 1,
                    FrameStyle::kDouble};
  layout.text_covers_right_frame = true;
  return layout;
}

struct EditCase {
  const char* name;
  std::string value;
  size_t width;
  std::string keys;
  std::string expected;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Concatenates `keys` `times` times, for example 40 Right presses for RightStopsAtWidth.
std::string Repeat(const std::string& keys, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += keys;
  return all;
}

// Fifty characters, exactly kFieldSize, so the whole value is taken.
const std::string kFifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";

class ReadFieldTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(ReadFieldTest, ReturnsTheEditedTextAndShowsIt) {
  const EditCase& c = GetParam();
  Screen screen(nullptr, "", "");
  screen.Open(TestWindow());
  screen.PlaceCursor(kStartColumn, kStartLine);
  ScriptedKeyboard keyboard(c.keys);

  std::string result = ReadField(screen, keyboard, c.value, c.width);

  EXPECT_EQ(result, c.expected) << "keys of case " << c.name;
  EXPECT_TRUE(keyboard.AllRead()) << "Enter ended the input early";
  // What is on the screen is the text, from the start position, within the window.
  size_t shown = std::min<size_t>(c.expected.size(), static_cast<size_t>(79 - kStartX));
  EXPECT_EQ(ScreenRow(screen, kStartX, kStartY, static_cast<int>(shown)),
            c.expected.substr(0, shown));
}

// InsertAtHome: X gives "TRIX"; Home then S overwrites, giving "SRIX"; Ins and Home then Q
// inserts, giving "QSRIX". FullTextTakesNothing adds Z to that five-character text at width 5, and
// Z is refused. LongValueShortenedThenTyped: 20 Backspaces leave 30 characters; Z fits the width
// of 31, and "1" is refused. LongValueDelAndLeft: two Lefts bring the cursor from 50 to 48, and
// Del removes that character. RightStopsAtWidth: the cursor stops at 31, so Backspace removes
// index 30.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadFieldTest,
    ::testing::Values(
        EditCase{"EmptyEnter", "", 5, kEnter, ""},
        EditCase{"KeepValue", "TRI", 5, kEnter, "TRI"},
        EditCase{"TypeAtEnd", "TRI", 5, "X" + kEnter, "TRIX"},
        EditCase{"HomeOverwrite", "TRI", 5, "X" + kHome + "S" + kEnter, "SRIX"},
        EditCase{"InsertAtHome", "TRI", 5,
                 "X" + kHome + "S" + kIns + kHome + "Q" + kEnter, "QSRIX"},
        EditCase{"FullTextTakesNothing", "TRI", 5,
                 "X" + kHome + "S" + kIns + kHome + "Q" + "Z" + kEnter, "QSRIX"},
        EditCase{"EndBackspace", "TRI", 5,
                 "X" + kHome + "S" + kIns + kHome + "Q" + "Z" + kEnd + "\b" + kEnter,
                 "QSRI"},
        EditCase{"FullWidthEvenOverwriteIgnored", "12", 2, kHome + "3" + kEnter, "12"},
        EditCase{"DelThenOverwrite", "12", 2, kHome + kDel + "3" + kEnter, "3"},
        EditCase{"DelAtEndNothing", "AB", 5, kDel + "C" + kEnter, "ABC"},
        EditCase{"LeftAtStartStays", "AB", 5, kHome + kLeft + "X" + kEnter, "XB"},
        EditCase{"RightAtEndStays", "AB", 5, kRight + kLeft + "X" + kEnter, "AX"},
        EditCase{"RightStopsAtWidth", kFifty, 31,
                 kHome + Repeat(kRight, 40) + "\b" + kEnter,
                 kFifty.substr(0, 30) + kFifty.substr(31)},
        EditCase{"KeysWithoutMeaning", "AB", 5,
                 "\x1b" + kUp + kDown + kPgUp + kF1 + kEnter, "AB"},
        EditCase{"KeysWithoutMeaningKeepCursor", "AB", 5,
                 kHome + "\x1b" + kUp + "X" + kEnter, "XB"},
        EditCase{"DelInMiddle", "ABCD", 5, kHome + kRight + kDel + kEnter, "ACD"},
        EditCase{"DelInMiddleThenTypeAtEnd", "ABCD", 5,
                 kHome + kRight + kDel + kEnd + "XY" + kEnter, "ACDXY"},
        EditCase{"DelKeepsCursor", "ABCD", 5, kHome + kRight + kDel + "Z" + kEnter,
                 "AZD"},
        EditCase{"BackspaceAtStartNothing", "AB", 5, kHome + "\b" + "X" + kEnter, "XB"},
        EditCase{"BackspaceInMiddle", "ABCD", 5, kHome + kRight + kRight + "\b" + kEnter,
                 "ACD"},
        EditCase{"OverwriteInMiddleKeepsLength", "ABC", 5, kLeft + "X" + kEnter, "ABX"},
        EditCase{"InsertInMiddle", "ABC", 5, kLeft + kIns + "X" + kEnter, "ABXC"},
        EditCase{"InsTogglesBack", "ABC", 5, kHome + kIns + kIns + "X" + kEnter, "XBC"},
        EditCase{"ControlCharacterStored", "A", 5, "\t" + kEnter, "A\t"},
        EditCase{"EnhancedCursorBlock", "AB", 5,
                 "\xE0\x47"
                 "X" +
                     kEnter,
                 "XB"},
        EditCase{"LongValueShownWhole", kFifty, 31, kEnter, kFifty},
        EditCase{"LongValueTakesNoTyping", kFifty, 31, "Z" + kHome + "Z" + kEnter,
                 kFifty},
        EditCase{"LongValueShortenedThenTyped", kFifty, 31,
                 Repeat("\b", 20) + "Z1" + kEnter, kFifty.substr(0, 30) + "Z"},
        EditCase{"LongValueDelAndLeft", kFifty, 31, kLeft + kLeft + kDel + kEnter,
                 kFifty.substr(0, 48) + kFifty.substr(49)}),
    CaseName());

// The start position, the cell after a shortened text and the cells around
// the value, after the input has ended.
class ReadFieldDrawingTest : public ::testing::Test {
 protected:
  // The 13 cells start two columns before the value, so the value's cells begin right after the
  // colon.
  ReadFieldDrawingTest() : screen_(&display_, "", "") {
    screen_.Open(TestWindow());
    screen_.PlaceCursor(kStartColumn - 2, kStartLine);
    screen_.Write("[:..........]");  // the value's cells hold dots
    screen_.PlaceCursor(kStartColumn, kStartLine);
  }
  std::string Row() { return ScreenRow(screen_, kStartX - 2, kStartY, 13); }

  MemoryDisplay display_;
  Screen screen_;
};

TEST_F(ReadFieldDrawingTest, LeavesTheCellsAfterTheTextAlone) {
  ScriptedKeyboard keyboard("C" + kEnter);
  ReadField(screen_, keyboard, "AB", 5);
  EXPECT_EQ(Row(), "[:ABC.......]");
}

// Each Backspace blanks the cell after the new end: first cell 3 of "ABCD", then cell 2.
TEST_F(ReadFieldDrawingTest, BlanksTheCellAfterAShortenedText) {
  ScriptedKeyboard keyboard("\b\b" + kEnter);
  ReadField(screen_, keyboard, "ABCD", 5);
  EXPECT_EQ(Row(), "[:AB  ......]");
}

// Del at Home leaves "BCD" and blanks cell 3, the old last cell.
TEST_F(ReadFieldDrawingTest, DelBlanksTheCellAfterTheNewEnd) {
  ScriptedKeyboard keyboard(kHome + kDel + kEnter);
  ReadField(screen_, keyboard, "ABCD", 5);
  EXPECT_EQ(Row(), "[:BCD ......]");
}

TEST_F(ReadFieldDrawingTest, ShowsTheCursorAfterTheTextAndFollowsIt) {
  ScriptedKeyboard keyboard(kEnter);
  ReadField(screen_, keyboard, "ABC", 5);
  EXPECT_TRUE(display_.cursor_visible);
  EXPECT_EQ(display_.cursor_x, kStartX + 3);
  EXPECT_EQ(display_.cursor_y, kStartY);

  // The cursor is placed again because the first call left it after the text; Home then Right
  // leaves it one cell past the start.
  ScriptedKeyboard home(kHome + kRight + kEnter);
  screen_.PlaceCursor(kStartColumn, kStartLine);
  ReadField(screen_, home, "ABC", 5);
  EXPECT_EQ(display_.cursor_x, kStartX + 1);
}

TEST_F(ReadFieldDrawingTest, WritesInTheWindowColours) {
  ScriptedKeyboard keyboard("X" + kEnter);
  ReadField(screen_, keyboard, "", 5);
  EXPECT_EQ(screen_.At(kStartX, kStartY).attribute, 0x1F);  // white on blue
}

}  // namespace
}  // namespace zelm
