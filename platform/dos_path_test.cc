/*
 * Table tests for the DOS path rules: each row gives an input and its expected result, and each
 * loop streams the input into the failure message so a failing row can be found. Resolution is
 * checked both as a flat component list and as a kept count plus rest. The second form also
 * rebuilds the flat list from kept and rest, which shows that both functions agree.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zelm {
namespace {

// One row: the path text, plus the drive, absolute flag and components that ParseDosPath should
// give for it.
struct ParseCase {
  std::string text;
  int drive;
  bool absolute;
  std::vector<std::string> components;
};

TEST(ParseDosPathTest, SplitsDriveSeparatorsAndComponents) {
  // Rows cover an empty text, a bare drive, and forward and doubled slashes that leave no empty
  // components. They also cover a digit before ':', which names no drive and stays in the first
  // component, and wildcards, which pass through untouched.
  const ParseCase cases[] = {
      {"", 0, false, {}},
      {"C:", 3, false, {}},
      {"c:\\", 3, true, {}},
      {"\\", 0, true, {}},
      {"D:\\BBS\\UP", 4, true, {"BBS", "UP"}},
      {"d:/bbs/up/", 4, true, {"bbs", "up"}},
      {"z:file.txt", 26, false, {"file.txt"}},
      {"..\\x\\.\\y", 0, false, {"..", "x", ".", "y"}},
      {"\\\\a//b", 0, true, {"a", "b"}},
      {"1:abc", 0, false, {"1:abc"}},
      {"up\\*.ZIP", 0, false, {"up", "*.ZIP"}},
  };
  for (const ParseCase& c : cases) {
    DosPath path = ParseDosPath(c.text);
    EXPECT_EQ(path.drive, c.drive) << c.text;
    EXPECT_EQ(path.absolute, c.absolute) << c.text;
    EXPECT_EQ(path.components, c.components) << c.text;
  }
}

// current holds the directory's components from the drive root; expected is the flat result.
struct ResolveCase {
  std::vector<std::string> current;
  std::string path;
  std::vector<std::string> expected;
};

TEST(ResolveComponentsTest, AppliesDotsOnTheTextAndNeverLeavesTheRoot) {
  // Excess ".." stops at the root, so "..\etc\passwd" from the root lands at \etc\passwd. A bare
  // "C:" keeps the current directory while "C:\" goes to the root, because the drive itself plays
  // no part here.
  const ResolveCase cases[] = {
      {{"BBS"}, "UP", {"BBS", "UP"}},
      {{"BBS"}, "\\UP", {"UP"}},
      {{"BBS", "UP"}, "..", {"BBS"}},
      {{"BBS", "UP"}, "..\\..\\..\\..", {}},
      {{}, "..", {}},
      {{}, "..\\etc\\passwd", {"etc", "passwd"}},
      {{"A"}, ".\\B\\.\\C\\..", {"A", "B"}},
      {{"A"}, "C:", {"A"}},
      {{"A"}, "C:\\", {}},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(ResolveComponents(c.current, ParseDosPath(c.path)), c.expected) << c.path;
  }
}

struct BelowCase {
  std::vector<std::string> current;
  std::string path;
  size_t kept;
  std::vector<std::string> rest;
};

TEST(ResolveBelowCurrentTest, KeepsAsMuchOfTheCurrentDirectoryAsThePathShares) {
  const BelowCase cases[] = {
      {{"BBS"}, "UP", 1, {"UP"}},
      {{"BBS"}, "", 1, {}},
      {{"BBS"}, "\\UP", 0, {"UP"}},
      {{"BBS", "UP"}, "..", 1, {}},
      {{"BBS", "UP"}, "..\\..\\..\\..", 0, {}},
      {{"BBS", "UP"}, "..\\UP\\X", 2, {"X"}},
      {{"BBS", "UP"}, "..\\up", 1, {"up"}},  // the same text only
      {{"BBS", "UP"}, "\\BBS\\UP\\X", 2, {"X"}},
      {{"BBS", "UP"}, "\\BBS\\X\\UP", 1, {"X", "UP"}},
      {{"BBS", "UP"}, "X\\..\\..\\UP", 2, {}},
      {{"A", "B"}, "..\\B\\..\\C", 1, {"C"}},
      {{}, "..\\etc", 0, {"etc"}},
      {{"A"}, "C:", 1, {}},
      {{"A"}, "C:\\", 0, {}},
  };
  for (const BelowCase& c : cases) {
    const DosPath path = ParseDosPath(c.path);
    const PathBelowCurrent below = ResolveBelowCurrent(c.current, path);
    EXPECT_EQ(below.kept, c.kept) << c.path;
    EXPECT_EQ(below.rest, c.rest) << c.path;
    // Builds the flat path from the expected kept prefix and rest, and requires ResolveComponents
    // to produce the same list.
    std::vector<std::string> whole(
        c.current.begin(), c.current.begin() + static_cast<std::ptrdiff_t>(c.kept));
    whole.insert(whole.end(), c.rest.begin(), c.rest.end());
    EXPECT_EQ(ResolveComponents(c.current, path), whole) << c.path;
  }
}

// Each component gets one leading backslash and there is none at the end.
TEST(DosDirectoryTextTest, RootIsOneBackslash) {
  EXPECT_EQ(DosDirectoryText({}), "\\");
  EXPECT_EQ(DosDirectoryText({"BBS"}), "\\BBS");
  EXPECT_EQ(DosDirectoryText({"BBS", "Up"}), "\\BBS\\Up");
}

TEST(IsDosSpellableTest, OnlyABackslashMakesAHostNameUnspellable) {
  // Spaces, colons, wildcards, dots and non-ASCII bytes all remain spellable.
  const std::pair<std::string, bool> cases[] = {
      {"EICAR.COM", true},
      {"SUB DIR", true},
      {"D:", true},
      {"STAR*", true},
      {"...", true},
      {"\xC3\x9C"
       "BER",
       true},
      {"BACK\\DIR", false},
      {"\\", false},
      {"TRAILING\\", false},
  };
  for (const auto& [name, spellable] : cases) {
    EXPECT_EQ(IsDosSpellable(name), spellable) << name;
  }
}

struct WildcardCase {
  std::string pattern;
  std::string name;
  bool matches;
};

TEST(DosWildcardMatchTest, MatchesTheDosWay) {
  // "A?C" against "A" fails because '?' matches nothing past the end and 'C' then finds the name
  // ended. "*" rejects ".profile" because that name's extension is "profile", which an empty
  // pattern extension cannot match.
  const WildcardCase cases[] = {
      // *.* matches every name.
      {"*.*", "file.zip", true},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".profile", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      // *.ZIP: names ending in .zip, any case, extension after the last dot.
      {"*.ZIP", "upload.zip", true},
      {"*.ZIP", "UPLOAD.ZIP", true},
      {"*.ZIP", "x.tar.zip", true},
      {"*.ZIP", "upload.zipx", false},
      {"*.ZIP", "zip", false},
      {"*.ZIP", "upload.zip.txt", false},
      // * alone: only names without extension.
      {"*", "README", true},
      {"*", "file.txt", false},
      {"*", ".profile", false},
      // '?': one character, or nothing once the name's half has ended.
      {"?.TXT", "a.txt", true},
      {"?.TXT", "ab.txt", false},
      {"FILE?.TXT", "file.txt", true},
      {"FILE?.TXT", "file1.txt", true},
      {"FILE?.TXT", "file12.txt", false},
      {"A?C", "A", false},
      {"??????", "abc", true},
      {"*.??", "a.b", true},
      {"*.??", "a.bcd", false},
      {"*.?", "a", true},
      // Anything after '*' in the same half is ignored.
      {"A*Z.TXT", "abc.txt", true},
      {"*Z", "abc", true},
      {"*.Z*Q", "a.zip", true},
      // A plain name matches only itself, in any case.
      {"FILE.TXT", "file.txt", true},
      {"FILE.TXT", "file.txt2", false},
      {"FILE.TXT", "afile.txt", false},
      {"FILE", "file", true},
      {"FILE", "file.txt", false},
      {"FILE", "file.", true},
      {"A.B.C", "a.b.c", true},
      {"A.B.C", "a.b", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.matches)
        << "pattern " << c.pattern << " name " << c.name;
  }
}

TEST(PackDosDateTimeTest, PacksAndClampsYears) {
  // 1980-01-01 packs as year offset 0, month 1 in bits 5-8 and day 1, giving 0x0021.
  EXPECT_EQ(PackDosDate(1980, 1, 1), 0x0021);
  EXPECT_EQ(PackDosDate(2001, 2, 3), ((2001 - 1980) << 9) | (2 << 5) | 3);
  // 1975 clamps up to 1980, so only month and day remain.
  EXPECT_EQ(PackDosDate(1975, 6, 15), (6 << 5) | 15);
  EXPECT_EQ(PackDosDate(2107, 12, 31), (127 << 9) | (12 << 5) | 31);
  // 2200 clamps down to 2107, the largest year offset, 127.
  EXPECT_EQ(PackDosDate(2200, 12, 31), (127 << 9) | (12 << 5) | 31);
  EXPECT_EQ(PackDosTime(0, 0, 0), 0);
  // 59 seconds is stored as 29 two-second units.
  EXPECT_EQ(PackDosTime(23, 59, 59), (23 << 11) | (59 << 5) | 29);
  EXPECT_EQ(PackDosTime(4, 5, 6), (4 << 11) | (5 << 5) | 3);
}

}  // namespace
}  // namespace zelm
