/*
 * Table tests for the ASCII text rules: case folding, case-insensitive comparison, drive letters,
 * and the name DOS opens. Each row is checked in every direction the functions allow. One case row
 * thus covers upper-casing, comparison, and a lower-then-upper round trip.
 */
#include "platform/dos_text.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(DosText, CaseRulesTouchOnlyAsciiLetters) {
  // Rows include bytes above 0x7F and an embedded NUL, which must pass through unchanged.
  struct {
    std::string text;
    std::string upper;
  } cases[] = {
      {"sf", "SF"},
      {"c:\\sf\\hey-1.log", "C:\\SF\\HEY-1.LOG"},
      {"AZaz@[`{09", "AZAZ@[`{09"},        // the neighbours of the letters stay
      {"\x82t\xE9\x87", "\x82T\xE9\x87"},  // code page 437 letters stay
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiUpperCase(c.text), c.upper) << c.text;
    EXPECT_TRUE(EqualsIgnoringAsciiCase(c.text, c.upper)) << c.text;
    // Lowering the upper form and upper-casing it again must give the same upper form.
    std::string lower;
    for (char ch : c.upper) lower += AsciiLower(ch);
    EXPECT_EQ(AsciiUpperCase(lower), c.upper) << c.text;
  }
}

TEST(DosText, EqualsIgnoringAsciiCase) {
  struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"zelmor.cfg", "ZELMOR.CFG", true},
      {"Path", "PATH", true},
      {"PATH", "PATHEXT", false},
      {"a", "b", false},
      {"\x82", "\x90", false},  // é and É differ: DOS folded ASCII only
      {"@", "`", false},        // 40h and 60h are not a letter pair
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " " << c.b;
    // Comparison is checked in both argument orders.
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " " << c.a;
  }
}

TEST(DosText, DriveLetters) {
  struct {
    std::string_view path;
    int drive;  // 0: the path names no drive
  } cases[] = {
      {"C:\\BBS", 3}, {"c:", 3},      {"a:x", 1},  {"Z:\\", 26}, {"z:", 26},
      {"@:\\", 0},    {"[:\\", 0},    {"1:\\", 0}, {"C", 0},     {"CC:\\", 0},
      {"\\BBS", 0},   {"UP\\NEW", 0}, {"", 0},     {":", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DriveOfPath(c.path), c.drive) << c.path;
    // For each path that names a drive, the number must be valid and must convert back to the same
    // letter, upper-cased.
    if (c.drive != 0) {
      EXPECT_TRUE(IsDriveNumber(c.drive));
      EXPECT_EQ(DriveLetter(c.drive), AsciiUpper(c.path[0])) << c.path;
      EXPECT_EQ(DriveLetterText(c.drive), AsciiUpperCase(c.path.substr(0, 2))) << c.path;
    }
  }
  EXPECT_EQ(DriveLetterText(1), "A:");
  EXPECT_EQ(DriveLetterText(kDriveCount), "Z:");
  // 0 and 27 lie outside 1..kDriveCount, as does -1.
  EXPECT_FALSE(IsDriveNumber(0));
  EXPECT_FALSE(IsDriveNumber(kDriveCount + 1));
  EXPECT_FALSE(IsDriveNumber(-1));
}

// Leading blanks and a colon inside the name stay; only trailing blanks, dots and colons drop, in
// any mix and order.
TEST(DosText, OpenNameDropsWhatDosDrops) {
  struct {
    std::string_view name;
    std::string_view opened;
  } cases[] = {
      {"CON", "CON"},     {"con ", "con"},
      {"aux:", "aux"},    {"PRN  ", "PRN"},
      {"COM1:", "COM1"},  {"nul.txt ", "nul.txt"},
      {"NUL.", "NUL"},    {"lpt1 . .", "lpt1"},
      {"con: ", "con"},   {"con :", "con"},
      {"COM1::", "COM1"}, {"a.b", "a.b"},
      {" CON", " CON"},   {"CON:X", "CON:X"},
      {"...", ""},        {"", ""},
      {":", ""},          {"x\\y. ", "x\\y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DosOpenName(c.name), c.opened) << "[" << c.name << "]";
}

}  // namespace
}  // namespace zelm
