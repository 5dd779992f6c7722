/*
 * Tests ShowNotFound over a field window filled with a different letter on each line. The scripted
 * keyboard's callback captures the screen while the box waits, so the tests can check the box's
 * layout and colours, that the screen underneath comes back unchanged, how long and empty names
 * are drawn, and that exactly one keystroke is consumed.
 */
#include "editor/not_found_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/editor_test_support.h"
#include "platform/testing/scripted_keyboard.h"

namespace zelm {
namespace {

class NotFoundBoxTest : public ::testing::Test {
 protected:
  // Each line gets its own letter ('a' + line), so any cell the box fails to restore, or
  // overwrites past its edge, shows up by its letter.
  NotFoundBoxTest() : screen_(nullptr, "", "") {
    WindowSpec under{"FieldWindow", 1, 1, 79, 19, 15, 1, 15, 1, FrameStyle::kDouble};
    screen_.Open(under);
    for (int line = 1; line <= 17; ++line) {
      screen_.PlaceCursor(1, line);
      screen_.Write(std::string(77, static_cast<char>('a' + line)));
    }
  }
  Screen screen_;
};

TEST_F(NotFoundBoxTest, ShowsTheNameInARedBoxWhileWaiting) {
  std::vector<std::string> rows;
  Cell frame_corner, text_cell, prompt_cell;
  // The callback runs when the box asks for its key, which is the only moment the box is on
  // screen.
  ScriptedKeyboard keyboard("x", [&] {
    for (int y = 10; y <= 14; ++y) rows.push_back(ScreenRow(screen_, 20, y, 41));
    frame_corner = screen_.At(20, 10);
    text_cell = screen_.At(25, 11);
    prompt_cell = screen_.At(21, 14);
  });

  ShowNotFound(screen_, keyboard, "C:\\BBS\\UP");

  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "\xDA" + std::string(39, '\xC4') + "\xBF");
  EXPECT_EQ(rows[1], "\xB3    Can't found " + std::string(23, ' ') + "\xB3");
  EXPECT_EQ(rows[2], "\xB3    C:\\BBS\\UP" + std::string(26, ' ') + "\xB3");
  EXPECT_EQ(rows[3], "\xB3" + std::string(39, ' ') + "\xB3");
  EXPECT_EQ(rows[4], "\xC0Press a key to continue" + std::string(16, '\xC4') + "\xD9");
  EXPECT_EQ(frame_corner.attribute, 0x4F);  // white on red
  EXPECT_EQ(text_cell.attribute, 0x4F);
  EXPECT_EQ(prompt_cell.attribute, 0x4E);  // yellow on red
}

TEST_F(NotFoundBoxTest, GivesBackTheScreenUnderIt) {
  std::string before = screen_.Snapshot();
  ScriptedKeyboard keyboard("x");
  ShowNotFound(screen_, keyboard, "C:\\NOPE");
  EXPECT_EQ(screen_.Snapshot(), before);
  // 0x1F is the field window's colours (15 on 1), seen again once the box has closed.
  EXPECT_EQ(screen_.At(30, 12).attribute, 0x1F);
}

TEST_F(NotFoundBoxTest, CutsALongNameAtTheRightFrame) {
  std::string row;
  std::string name(50, 'N');
  ScriptedKeyboard keyboard("x", [&] { row = ScreenRow(screen_, 20, 12, 42); });
  ShowNotFound(screen_, keyboard, name);
  // Columns 25 to 60 (the frame column included); column 61 is the field window's.
  EXPECT_EQ(row, "\xB3    " + std::string(36, 'N') + static_cast<char>('a' + 11));
}

TEST_F(NotFoundBoxTest, ShowsAnEmptyName) {
  std::string row;
  ScriptedKeyboard keyboard("x", [&] { row = ScreenRow(screen_, 20, 12, 41); });
  ShowNotFound(screen_, keyboard, "");
  // An empty name leaves the row blank between the frame columns.
  EXPECT_EQ(row, "\xB3" + std::string(39, ' ') + "\xB3");
}

struct KeystrokeCase {
  const char* name;
  std::string keys;  // the keystroke, then what follows it
  size_t read;       // bytes the box takes
};

void PrintTo(const KeystrokeCase& c, std::ostream* os) { *os << c.name; }

class NotFoundBoxKeystrokeTest : public ::testing::TestWithParam<KeystrokeCase> {};

// KeysRead counts the bytes taken, so a trailing 'y' or a second Enter must remain unread.
TEST_P(NotFoundBoxKeystrokeTest, TakesOneWholeKeystroke) {
  Screen screen(nullptr, "", "");
  ScriptedKeyboard keyboard(GetParam().keys);
  ShowNotFound(screen, keyboard, "X");
  EXPECT_EQ(keyboard.KeysRead(), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NotFoundBoxKeystrokeTest,
    ::testing::Values(KeystrokeCase{"Letter", "xy", 1}, KeystrokeCase{"Enter", "\r\r", 1},
                      KeystrokeCase{"Arrow", kUp + "y", 2},
                      KeystrokeCase{"FunctionKey", kF1 + "y", 2},
                      KeystrokeCase{"EnhancedArrow", "\xE0\x48y", 2}),
    CaseName());

}  // namespace
}  // namespace zelm
