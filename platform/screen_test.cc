/*
 * Tests for the text-window screen. Windows open at fixed screen rectangles, stack with the newest
 * in front and write at a cursor kept relative to the frame, and `Snapshot` renders the 80x25 cell
 * grid as UTF-8 lines. The helpers build whole expected screens or read back single rows and
 * cells, so that titles, colours, scrolling, clipping and closing can be checked. A
 * `MemoryDisplay` receives what a terminal would be given. Temporary files hold the line log and
 * the final-screen dump. The last tests cover the CP437 to Unicode mapping that every rendered
 * cell goes through.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/host_files.h"
#include "platform/testing/memory_display.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// The three tester windows tile the screen's 25 rows: 0-8, 9-18 and 19-24. The cell checks below
// show how the four colour numbers are used. Here 15,0 gives the inside attribute 0x0F and 15,1
// gives the frame attribute 0x1F, that is background << 4 | foreground.
const WindowSpec kExecutionWindow{"ExecutionWindow", 0, 0, 79, 8, 15, 0, 15, 1};
const WindowSpec kResultWindow{"ResultWindow", 0, 9, 79, 18, 15, 3, 0, 3};
const WindowSpec kDriveWindow{"DriveWindow", 0, 19, 79, 24, 15, 7, 15, 7};
// Only this spec sets the flag that lets text cover the right frame column.
const WindowSpec kFieldWindow{"FieldWindow",       1,   1, 79, 19, 15, 1, 15, 1,
                              FrameStyle::kDouble, true};
const WindowSpec kNotFoundBox{"NotFoundBox",      20, 10, 60, 14, 15, 4, 15, 4,
                              FrameStyle::kSingle};

// Whole rows as they must look, written out rather than computed.
const std::string kExecutionTop =
    "╔══════════════════════════════════EXECUTION═══════════════════════════════════╗";
// Each row here is 80 cells wide: the corners, the horizontal lines and the centred title.
const std::string kLocalTop =
    "╔════════════════════════════════════LOCAL═════════════════════════════════════╗";
const std::string kResultTop =
    "╔════════════════════════════════════RESULT════════════════════════════════════╗";
const std::string kRemoteTop =
    "╔════════════════════════════════════REMOTE════════════════════════════════════╗";
const std::string kUntitledTop =
    "╔══════════════════════════════════════════════════════════════════════════════╗";
const std::string kEmptyRow =
    "║                                                                              ║";
const std::string kBottom =
    "╚══════════════════════════════════════════════════════════════════════════════╝";
// The rows outside any window are plain spaces, with no frame.
const std::string kBlankRow(80, ' ');

// Gives each row its own newline, including the last row, which is the form that Snapshot is
// compared against.
std::string Rows(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

// Builds 9 + 10 + 6 = 25 rows, which is the frames of the three tester windows with their insides
// empty and the drive window untitled.
std::string TesterScreen(const std::string& execution_top,
                         const std::string& result_top) {
  std::vector<std::string> rows;
  rows.push_back(execution_top);
  for (int i = 0; i < 7; ++i) rows.push_back(kEmptyRow);
  rows.push_back(kBottom);
  rows.push_back(result_top);
  for (int i = 0; i < 8; ++i) rows.push_back(kEmptyRow);
  rows.push_back(kBottom);
  rows.push_back(kUntitledTop);
  for (int i = 0; i < 4; ++i) rows.push_back(kEmptyRow);
  rows.push_back(kBottom);
  return Rows(rows);
}

// One row of the snapshot, 0-based.
std::string Row(const Screen& screen, int y) {
  // Stops after reading row `y`, so rows 0..y are read and only the last one is kept.
  std::istringstream in(screen.Snapshot());
  std::string line;
  for (int i = 0; i <= y; ++i) std::getline(in, line);
  return line;
}

// `count` cells of row `y` from column `x`, as UTF-8.
std::string Cells(const Screen& screen, int x, int y, int count) {
  std::string bytes;
  // The `x + i < kScreenColumns` test keeps a request that runs past column 79 from reading
  // outside the grid.
  for (int i = 0; i < count && x + i < kScreenColumns; ++i)
    bytes.push_back(static_cast<char>(screen.At(x + i, y).character));
  return Cp437ToUtf8(bytes);
}

struct TesterWindows {
  WindowId execution, result, drive;
};

// Opens the windows in the order the tester uses. Each Open makes the new window current, which is
// why the drive window ends up current.
TesterWindows OpenTester(Screen& screen) {
  TesterWindows w;
  w.execution = screen.Open(kExecutionWindow);
  w.result = screen.Open(kResultWindow);
  w.drive = screen.Open(kDriveWindow);
  return w;
}

struct TitleCase {
  const char* execution;
  const char* result;
  // These point at the expected top rows for the pair of titles.
  const std::string* execution_top;
  const std::string* result_top;
};

class TesterTitles : public testing::TestWithParam<TitleCase> {};

TEST_P(TesterTitles, ThreeWindowsFillTheScreen) {
  const TitleCase& c = GetParam();
  Screen screen(nullptr, "", "");
  TesterWindows w = OpenTester(screen);
  // The window opened last is the current one.
  EXPECT_EQ(screen.Current(), w.drive);
  screen.SetTitle(w.execution, c.execution);
  screen.SetTitle(w.result, c.result);

  // Neither title is set for the drive window, so its top stays kUntitledTop.
  EXPECT_EQ(screen.Snapshot(), TesterScreen(*c.execution_top, *c.result_top));

  // Each window is checked at two corners of its frame and two corners of its inside. The result
  // window's frame colour 0x30 has a black foreground, unlike the others.
  struct {
    int x, y;
    uint8_t attribute;
  } cells[] = {
      {0, 0, 0x1F},  {40, 0, 0x1F},  {79, 8, 0x1F},  {1, 1, 0x0F},   {78, 7, 0x0F},
      {0, 9, 0x30},  {39, 9, 0x30},  {79, 18, 0x30}, {1, 10, 0x3F},  {78, 17, 0x3F},
      {0, 19, 0x7F}, {79, 24, 0x7F}, {1, 20, 0x7F},  {78, 23, 0x7F},
  };
  for (const auto& cell : cells)
    EXPECT_EQ(screen.At(cell.x, cell.y).attribute, cell.attribute)
        << "at " << cell.x << "," << cell.y;
}

INSTANTIATE_TEST_SUITE_P(
    LocalAndRemote, TesterTitles,
    testing::Values(TitleCase{"EXECUTION", "RESULT", &kExecutionTop, &kResultTop},
                    TitleCase{"LOCAL", "REMOTE", &kLocalTop, &kRemoteTop}));

// The title starts at left + (width - length) / 2, where width = right - left + 1. For example,
// 20..60 is 41 wide, and "AB" gives 20 + 39 / 2 = 39.
TEST(ScreenTitle, StartsAtHalfTheSpaceLeftOver) {
  struct {
    int left, right;
    std::string title;
    int start;  // screen column of the first character
  } cases[] = {
      {0, 79, "EXECUTION", 35},    // (80 - 9) / 2
      {0, 79, "RESULT", 37},       // (80 - 6) / 2
      {1, 79, "ZELMOR", 37},       // 1 + (79 - 6) / 2 = 37
      {20, 60, "AB", 39},          // 20 + (41 - 2) / 2
      {10, 14, "WIDE TITLE", 11},  // cut to the three inside cells
  };
  for (const auto& c : cases) {
    Screen screen(nullptr, "", "");
    // The frame colours 14 on 1 give the 0x1E attribute that the title cells are expected to have.
    WindowId id = screen.Open({"Box", c.left, 2, c.right, 6, 15, 1, 14, 1});
    screen.SetTitle(id, c.title);
    int width = c.right - c.left + 1;
    // Same clip as in the code under test: at most width - 2 characters fit between the corners.
    size_t shown = std::min(c.title.size(), static_cast<size_t>(width - 2));
    EXPECT_EQ(Cells(screen, c.start, 2, static_cast<int>(shown)),
              c.title.substr(0, shown))
        << c.title;
    // The cell before the title is the left corner only when the title fills the space. Otherwise
    // it is part of the double horizontal line.
    EXPECT_EQ(Cells(screen, c.start - 1, 2, 1), c.start - 1 == c.left ? "╔" : "═")
        << c.title;
    EXPECT_EQ(screen.At(c.start, 2).attribute, 0x1E) << "the frame colours, " << c.title;
    // 0xC9 and 0xBB are the double top corners, as the Cp437 test below maps them. A long title
    // must not overwrite them.
    EXPECT_EQ(screen.At(c.left, 2).character, 0xC9) << "the corner stays, " << c.title;
    EXPECT_EQ(screen.At(c.right, 2).character, 0xBB) << "the corner stays, " << c.title;
  }
}

TEST(ScreenTitle, ANewTitleReplacesTheOld) {
  Screen screen(nullptr, "", "");
  WindowId id = screen.Open(kExecutionWindow);
  screen.SetTitle(id, "EXECUTION");
  // The second title must also clear what is left of the first one. "EXECUTION" is longer than
  // "LOCAL", so its edges would otherwise stay visible.
  screen.SetTitle(id, "LOCAL");
  EXPECT_EQ(Row(screen, 0), kLocalTop);
}

TEST(ScreenWrite, TheScreenHeaderLandsOnTheLinesBelowTheFrame) {
  Screen screen(nullptr, "", "");
  TesterWindows w = OpenTester(screen);
  screen.MakeCurrent(w.execution);
  screen.LineEnd();
  screen.Write("ZELMOR upload tester");
  screen.LineEnd();
  // The string is split so that the 'e' is not read as part of the hex escape \xE1. A lone 0xE1
  // shows as 'ß'.
  screen.Write(
      "Version - v1.00 \xE1"
      "eta 4");
  screen.LineEnd();
  EXPECT_EQ(Row(screen, 1), kEmptyRow);
  EXPECT_EQ(Cells(screen, 0, 2, 24), "║ZELMOR upload tester   ");
  EXPECT_EQ(Cells(screen, 0, 3, 24), "║Version - v1.00 ßeta 4 ");
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorLine(), 4);
}

TEST(ScreenWrite, ALineLongerThanTheTextAreaShowsItsFirst78Characters) {
  Screen screen(nullptr, "", "");
  TesterWindows w = OpenTester(screen);
  screen.MakeCurrent(w.result);
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
  screen.Write(text);
  // Each window has 80 - 2 = 78 inside columns. The rest of the 100 characters is dropped rather
  // than carried over.
  EXPECT_EQ(Row(screen, 10), "║" + text.substr(0, 78) + "║");
  EXPECT_EQ(Row(screen, 11), kEmptyRow) << "no wrapping";
  // The cursor stays past the last inside column, so further text on that line adds nothing
  // visible.
  screen.Write("more");
  EXPECT_EQ(Row(screen, 10), "║" + text.substr(0, 78) + "║");
  screen.LineEnd();
  screen.Write("next");
  // A LineEnd still moves on normally after a line was cut.
  EXPECT_EQ(Cells(screen, 0, 11, 7), "║next  ");
}

TEST(ScreenWrite, EditorWindowsLetTextCoverTheRightFrameColumn) {
  std::string value = "ABCDEFGHIJKLMNOP";  // one more than the field's 15
  for (bool covers : {false, true}) {
    WindowSpec layout = kFieldWindow;
    layout.text_covers_right_frame = covers;
    Screen screen(nullptr, "", "");
    screen.Open(layout);
    screen.PlaceCursor(64, 13);  // "Options: " value column
    screen.Write(value);
    // Frame-relative 64 is screen column 65; the right frame is screen column 79.
    std::string expected = covers ? "ABCDEFGHIJKLMNO" : "ABCDEFGHIJKLMN║";
    // When covers is true, the 15 letters fill columns 65-79, the frame column included. When it
    // is false, column 79 keeps its ║ and only 14 letters show.
    EXPECT_EQ(Cells(screen, 65, 14, 15), expected) << "covers=" << covers;
  }
}

TEST(ScreenWrite, NulEndsATextAndWritesNothingAsACharacter) {
  Screen screen(nullptr, "", "");
  screen.Open(kExecutionWindow);
  // The length argument keeps the embedded NUL in the string. Write stops at it, so "CD" never
  // appears.
  screen.Write(std::string("AB\0CD", 5));
  screen.WriteCharacter(0);
  screen.WriteCharacter('Z');
  EXPECT_EQ(Cells(screen, 0, 1, 6), "║ABZ  ");
  // The cursor starts at column 1 and advances only for A, B and Z, which gives 4. The NUL
  // character did not move it.
  EXPECT_EQ(screen.CursorColumn(), 4);
}

TEST(ScreenWrite, WriteNumberIsPlainDecimal) {
  struct {
    uint32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {65536, "65536"}, {4294967295u, "4294967295"}};
  for (const auto& c : cases) {
    Screen screen(nullptr, "", "");
    screen.Open(kDriveWindow);
    screen.WriteNumber(c.value);
    screen.Write("|");
    std::string expected = "║" + std::string(c.text) + "|";
    // The ║ glyph is three UTF-8 bytes but one cell, so the cell count is the byte size minus 2.
    // For "║0|" that is 5 - 2 = 3 cells.
    EXPECT_EQ(Cells(screen, 0, 20, static_cast<int>(expected.size()) - 2), expected);
  }
}

TEST(ScreenWrite, ALineEndOnTheLastLineScrollsOnlyTheTextArea) {
  Screen screen(nullptr, "", "");
  TesterWindows w = OpenTester(screen);
  screen.SetTitle(w.result, "RESULT");
  screen.MakeCurrent(w.result);
  for (int i = 1; i <= 9; ++i) {
    screen.Write("line " + std::to_string(i));
    if (i < 9) screen.LineEnd();
  }
  EXPECT_EQ(Row(screen, 9), kResultTop) << "the frame does not scroll";
  for (int y = 10; y <= 17; ++y)
    EXPECT_EQ(Cells(screen, 0, y, 9), "║line " + std::to_string(y - 8) + "  ")
        << "row " << y;
  EXPECT_EQ(Row(screen, 18), kBottom);
  EXPECT_EQ(Row(screen, 8), kBottom) << "the window above is untouched";
  // The bottom inside row keeps the window's text colour after scrolling, 15 on 3.
  EXPECT_EQ(screen.At(1, 17).attribute, 0x3F);
  EXPECT_EQ(screen.CursorLine(), 8);
  screen.LineEnd();
  EXPECT_EQ(Row(screen, 17), kEmptyRow) << "the new bottom line is blank";
}

TEST(ScreenWindows, ClosingPutsBackTheCellsBeneath) {
  Screen screen(nullptr, "", "");
  TesterWindows w = OpenTester(screen);
  screen.SetTitle(w.execution, "EXECUTION");
  screen.MakeCurrent(w.result);
  screen.Write("under the box");
  std::string before = screen.Snapshot();
  // The cell that the box's text will cover is kept so its exact attribute can be compared after
  // the close.
  Cell under = screen.At(25, 11);

  WindowId box = screen.Open(kNotFoundBox);
  screen.PlaceCursor(5, 1);
  screen.Write("Can't found ");
  EXPECT_NE(screen.Snapshot(), before);
  // 0xDA and 0xD9 are the box's single-line top-left and bottom-right corners, which the narrow
  // glyph table in the terminal code also treats as corners.
  EXPECT_EQ(screen.At(20, 10).character, 0xDA);
  EXPECT_EQ(screen.At(60, 14).character, 0xD9);
  // The text written in the box takes its colours, 15 on 4.
  EXPECT_EQ(screen.At(25, 11).attribute, 0x4F);
  screen.Close(box);

  // Closing must restore every covered cell exactly, so the whole snapshot equals the one taken
  // before the box opened.
  EXPECT_EQ(screen.Snapshot(), before);
  EXPECT_EQ(screen.At(25, 11), under);
  // Closing the front window makes current again the window that was current before it opened.
  EXPECT_EQ(screen.Current(), w.result) << "the window current before the box";

  screen.Close(w.drive);
  screen.Close(w.result);
  screen.Close(w.execution);
  EXPECT_FALSE(screen.AnyWindowOpen());
  EXPECT_EQ(screen.Current(), kNoWindow);
  // With no window left, all 25 rows are spaces with no frames.
  EXPECT_EQ(screen.Snapshot(), Rows(std::vector<std::string>(25, kBlankRow)));
  screen.Write("lost");  // no window: nothing happens
  EXPECT_EQ(screen.At(0, 0).character, ' ');
}

TEST(ScreenWindows, MakingAWindowCurrentBringsItToTheFront) {
  Screen screen(nullptr, "", "");
  WindowId field = screen.Open(kFieldWindow);
  WindowId box = screen.Open(kNotFoundBox);
  screen.MakeCurrent(field);
  EXPECT_EQ(screen.Current(), field);
  // The field window covers cell (20,10), so once it is in front the box's corner is hidden behind
  // its blank inside.
  EXPECT_EQ(screen.At(20, 10).character, ' ') << "the box is behind the field window now";
  screen.Close(box);
  // Closing a window that is not current leaves the current window unchanged.
  EXPECT_EQ(screen.Current(), field);
}

TEST(ScreenWindows, WriteAtUsesFrameRelativeCellsAndKeepsTheCursor) {
  Screen screen(nullptr, "", "");
  screen.Open(kFieldWindow);
  screen.PlaceCursor(22, 1);
  screen.WriteAt(1, 0, "ZELMOR CFG File");
  screen.WriteAt(62, 18, "Ctrl-C To Abort");
  screen.WriteAt(2, 1, "v1.10");
  // Screen column 0 lies outside the window and stays a space.
  EXPECT_EQ(Cells(screen, 0, 1, 20), " ╔ZELMOR CFG File═══");
  EXPECT_EQ(Cells(screen, 60, 19, 20), "═══Ctrl-C To Abort═╝");
  EXPECT_EQ(Cells(screen, 0, 2, 9), " ║ v1.10 ");
  // Text written on the frame line gets the 0x1F attribute.
  EXPECT_EQ(screen.At(2, 1).attribute, 0x1F);
  EXPECT_EQ(screen.CursorColumn(), 22);
  EXPECT_EQ(screen.CursorLine(), 1);
}

TEST(ScreenWindows, WriteAtIsCutAtTheRightFrameColumn) {
  Screen screen(nullptr, "", "");
  screen.Open(kNotFoundBox);
  // Box column 35 is screen column 55, since the box's left edge is at 20.
  screen.WriteAt(35, 2, "ABCDEFGHIJ");  // screen columns 55 to 60, 60 being the frame
  // Six letters land on columns 55-60, the frame column included, and nothing reaches column 61
  // outside the box.
  EXPECT_EQ(Cells(screen, 55, 12, 7), "ABCDEF ");
}

TEST(ScreenWindows, TextOnTheBottomFrameLineInAnotherColour) {
  Screen screen(nullptr, "", "");
  screen.Open(kNotFoundBox);
  screen.SetTextColour(14);
  screen.PlaceCursor(1, 4);
  screen.Write("Press a key to continue");
  EXPECT_EQ(Cells(screen, 20, 14, 26), "└Press a key to continue──");
  // The text takes the new foreground 14 but keeps the box's background 4, which gives 0x4E.
  EXPECT_EQ(screen.At(21, 14).attribute, 0x4E);
  EXPECT_EQ(screen.At(20, 14).attribute, 0x4F) << "the corner keeps the frame colour";
}

TEST(ScreenWindows, PlaceCursorOutsideTheWindowIsIgnored) {
  Screen screen(nullptr, "", "");
  screen.Open(kNotFoundBox);  // 41 x 5
  screen.PlaceCursor(3, 2);
  for (auto [column, line] : {std::pair{41, 2}, {3, 5}, {-1, 2}, {3, -1}}) {
    screen.PlaceCursor(column, line);
    EXPECT_EQ(screen.CursorColumn(), 3);
    EXPECT_EQ(screen.CursorLine(), 2);
  }
  // Frame cells are valid targets for the cursor.
  screen.PlaceCursor(40, 4);  // the bottom-right corner is a frame cell
  EXPECT_EQ(screen.CursorColumn(), 40);
}

TEST(ScreenWindows, ClearBlanksTheInsideAndHomesTheCursor) {
  Screen screen(nullptr, "", "");
  WindowId help =
      screen.Open({"HelpWindow", 1, 21, 79, 24, 15, 1, 15, 1, FrameStyle::kSingle});
  screen.PlaceCursor(2, 1);
  screen.Write("Type of BBS You're using: (SF - TRI)");
  screen.LineEnd();
  screen.Write("SpitFire - TriBBS");
  screen.SetTitle(help, "HELP");
  screen.Clear();
  // Only the inside is blanked. Screen column 0 lies outside the window, and the │ frame columns
  // stay.
  EXPECT_EQ(Row(screen, 22), " │" + std::string(77, ' ') + "│");
  EXPECT_EQ(Row(screen, 23), " │" + std::string(77, ' ') + "│");
  EXPECT_NE(Row(screen, 21).find("HELP"), std::string::npos) << "the frame stays";
  EXPECT_EQ(screen.CursorColumn(), 1);
  // Home is the first inside cell, (1,1) in frame-relative terms.
  EXPECT_EQ(screen.CursorLine(), 1);
}

TEST(ScreenDisplay, GetsTheCellsAndTheCursor) {
  MemoryDisplay display;
  Screen screen(&display, "", "");
  screen.Open(kNotFoundBox);
  // Opening the box already pushed the cells to the display.
  EXPECT_GT(display.updates, 0);
  EXPECT_FALSE(display.cursor_visible) << "hidden when opened";
  screen.PlaceCursor(5, 2);
  screen.ShowCursor();
  EXPECT_TRUE(display.cursor_visible);
  // These are screen coordinates: box left 20 + 5 and box top 10 + 2.
  EXPECT_EQ(display.cursor_x, 25);
  EXPECT_EQ(display.cursor_y, 12);
  screen.Write("abc");
  EXPECT_EQ(display.cursor_x, 28);
  // The display gets the whole 80 x 25 grid, not just the changed cells.
  ASSERT_EQ(display.cells.size(), 2000u);
  // Cells are stored row-major, so screen (25,12) is index 12 * 80 + 25.
  EXPECT_EQ(display.cells[12 * 80 + 25].character, 'a');
  screen.HideCursor();
  EXPECT_FALSE(display.cursor_visible);

  screen.Invalidate();
  EXPECT_EQ(display.invalidations, 1);
  EXPECT_FALSE(display.suspended);
  screen.Close(screen.Current());
  EXPECT_TRUE(display.suspended) << "the last window gives the terminal back";
}

// Each test gets its own temporary directory for the log and dump paths. The Screen constructor's
// second and third arguments take these paths, and an empty string turns that output off.
class ScreenFiles : public testing::Test {
 protected:
  TempDir dir_;
  std::string log_ = dir_.Join("screen.log");
  std::string dump_ = dir_.Join("screen.txt");
};

TEST_F(ScreenFiles, LogHoldsEachFinishedLineAsWritten) {
  Screen screen(nullptr, log_, "");
  TesterWindows w = OpenTester(screen);
  screen.MakeCurrent(w.execution);
  screen.LineEnd();
  // This line is split over two Writes. The log must still join it into one entry, which is then
  // converted to UTF-8 like the screen.
  screen.Write("Version - v1.00 \xE1");
  screen.Write("eta 4");
  screen.LineEnd();
  screen.MakeCurrent(w.result);
  std::string long_line(90, 'x');
  // The log gets the full 90 characters, although only 78 are shown in the window.
  screen.Write(long_line);  // wider than the window: logged whole
  screen.LineEnd();
  for (int i = 0; i < 10; ++i) {  // scrolls off the window, not off the log
    screen.Write("r" + std::to_string(i));
    screen.LineEnd();
  }
  screen.MakeCurrent(w.drive);
  screen.Write("C: ");
  screen.WriteNumber(123);
  EXPECT_EQ(ReadHostFile(log_).find("DriveWindow"), std::string::npos)
      << "an unfinished line is not logged yet";
  screen.Close(w.drive);  // finishes the pending line
  screen.Close(w.result);
  screen.Close(w.execution);

  // Each finished line is prefixed with its window's name and ": ". The first LineEnd produced an
  // entry with no text.
  std::string expected = "ExecutionWindow: \nExecutionWindow: Version - v1.00 ßeta 4\n";
  expected += "ResultWindow: " + long_line + "\n";
  for (int i = 0; i < 10; ++i) expected += "ResultWindow: r" + std::to_string(i) + "\n";
  expected += "DriveWindow: C: 123\n";
  EXPECT_EQ(ReadHostFile(log_), expected);
}

TEST_F(ScreenFiles, LogPiecesPlacedAtTheCursorAndWrittenAt) {
  Screen screen(nullptr, log_, "");
  screen.Open(kFieldWindow);
  // A WriteAt is logged as a piece of its own.
  screen.WriteAt(1, 0, "ZELMOR CFG File");
  screen.PlaceCursor(12, 1);
  screen.Write("BBS Type: ");
  screen.PlaceCursor(22, 1);  // a cursor move finishes the piece
  screen.Write("SF");
  // Clear finishes the pending "SF" piece, so "SF" and "after" are logged separately.
  screen.Clear();
  screen.Write("after");
  screen.PlaceCursor(1, 1);  // nothing pending after the move: nothing logged
  screen.PlaceCursor(2, 2);
  EXPECT_EQ(ReadHostFile(log_),
            "FieldWindow: ZELMOR CFG File\nFieldWindow: BBS Type: \nFieldWindow: SF\n"
            "FieldWindow: after\n");
}

TEST_F(ScreenFiles, DumpShowsTheScreenJustBeforeAWindowCloses) {
  Screen screen(nullptr, "", dump_);
  TesterWindows w = OpenTester(screen);
  screen.SetTitle(w.execution, "LOCAL");
  screen.SetTitle(w.result, "REMOTE");
  screen.MakeCurrent(w.result);
  screen.Write("ZELMOR is done ...");
  std::string final_screen = screen.Snapshot();
  // No dump file exists until the first close.
  EXPECT_FALSE(std::ifstream(dump_).good()) << "nothing is dumped before a close";

  screen.Close(w.drive);
  EXPECT_EQ(ReadHostFile(dump_), final_screen);
  EXPECT_NE(final_screen.find("ZELMOR is done ..."), std::string::npos);

  // Nothing opened or written since: the next closes leave the dump alone.
  std::remove(dump_.c_str());
  // No dump is made because nothing was opened or written since the last one, even though the file
  // is gone.
  screen.Close(w.result);
  EXPECT_FALSE(std::ifstream(dump_).good());

  screen.MakeCurrent(w.execution);
  screen.Write("late");
  std::string last = screen.Snapshot();
  // The new write marks the screen as changed, so this close dumps again, and the dump equals the
  // snapshot taken just before the close.
  screen.Close(w.execution);
  EXPECT_EQ(ReadHostFile(dump_), last);
}

TEST_F(ScreenFiles, NothingIsWrittenWhenTheSwitchesAreOff) {
  Screen screen(nullptr, "", "");
  WindowId id = screen.Open(kExecutionWindow);
  screen.Write("text");
  screen.LineEnd();
  screen.Close(id);
  // Empty paths mean neither file is created at all.
  EXPECT_FALSE(std::ifstream(log_).good());
  EXPECT_FALSE(std::ifstream(dump_).good());
}

TEST(Cp437, ScreenGlyphsAndStreamText) {
  struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'},
               {0x1A, U'\u2192'}, {0x41, U'A'},      {0x7F, U'\u2302'},
               {0x80, U'\u00C7'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'},
               {0xCD, U'\u2550'}, {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'}};
  for (const auto& c : cases) {
    std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp437ToUnicode(byte), std::u32string(1, c.glyph)) << "byte " << int{c.byte};
  }
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  // \r and \n are shown as glyphs rather than acting as line breaks. This keeps a snapshot's own
  // newlines the only row separators.
  EXPECT_EQ(Cp437ToUtf8("a\r\n"), "a♪◙");
}

TEST(Cp437, EveryByteIsOnePrintableCodePoint) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u32string glyphs = Cp437ToUnicode(all);
  ASSERT_EQ(glyphs.size(), 256u);
  // Byte 0 is left out because it maps to a space, the same as 0x20.
  for (size_t b = 1; b < 256; ++b) {
    // This excludes the C0 controls, DEL and the C1 range 0x80-0x9F, so every byte renders as a
    // visible character.
    EXPECT_FALSE(glyphs[b] < 0x20 || (glyphs[b] >= 0x7F && glyphs[b] < 0xA0))
        << "byte " << b << " would be a control character";
    // The pairwise check makes the mapping one-to-one over bytes 1-255, so a glyph can be traced
    // back to its byte.
    for (size_t other = 1; other < b; ++other)
      EXPECT_NE(glyphs[b], glyphs[other]) << "bytes " << other << " and " << b;
  }
}

}  // namespace
}  // namespace zelm
