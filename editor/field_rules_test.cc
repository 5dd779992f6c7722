/*
 * Tests the field rules in two layers. Table tests cover the pure helpers: the base-port proposal,
 * the year check and the directory-part cut. Fixture tests run ApplyFieldRule against host-backed
 * C: and D: drives through a fresh Editor per call. Each fixture test checks whether the value was
 * accepted, how it was changed, whether the not-found box appeared in the screen log with which
 * name, and that the process is back in C:\CFG afterwards.
 */
#include "editor/field_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "editor/editor_test_support.h"

namespace zelm {
namespace {

// Lines of the fields with rules (0-based, file order).
constexpr int kBbsTypeLine = 0, kBasePortLine = 2, kDownloadPathLine = 3,
              kReportFileLine = 7, kDateYearLine = 8, kBannerFileLine = 9,
              kArchiverSuffix1Line = 14;

// One row of a string-in, string-out table, shared by the base-port and directory-part tables.
struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Lets gtest print a failing case by its name rather than by its fields.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class BasePortProposalTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(BasePortProposalTest, ProposesTheAddressOfTheComPort) {
  EXPECT_EQ(BasePortProposal(GetParam().input), GetParam().expected);
}

// "01" parses as 1. "Huge" saturates at the top of unsigned and so falls to the default. " 1" and
// "+1" fail the digits-only parse, so they also give "0000".
INSTANTIATE_TEST_SUITE_P(
    Table, BasePortProposalTest,
    ::testing::Values(TextCase{"Com1", "1", "3F8H"}, TextCase{"Com2", "2", "2F8H"},
                      TextCase{"Com3", "3", "3E8H"}, TextCase{"Com4", "4", "2E8H"},
                      TextCase{"LeadingZero", "01", "3F8H"},
                      TextCase{"Zero", "0", "0000"}, TextCase{"Five", "5", "0000"},
                      TextCase{"Nine", "9", "0000"}, TextCase{"Empty", "", "0000"},
                      TextCase{"Ten", "10", "0000"},
                      TextCase{"Huge", "99999999999999", "0000"},
                      TextCase{"Letter", "1a", "0000"}, TextCase{"Blank", " 1", "0000"},
                      TextCase{"Sign", "+1", "0000"}),
    CaseName());

struct YearCase {
  const char* name;
  const char* value;
  bool accepted;
};

void PrintTo(const YearCase& c, std::ostream* os) { *os << c.name; }

class YearTest : public ::testing::TestWithParam<YearCase> {};

TEST_P(YearTest, AcceptsWholeNumbersFrom1980To2000) {
  EXPECT_EQ(IsAcceptedYear(GetParam().value), GetParam().accepted);
}

// Only one leading '+' is stripped, so "++1990" fails on its second '+'. "Huge" saturates far
// above 2000 instead of wrapping into the range.
INSTANTIATE_TEST_SUITE_P(
    Table, YearTest,
    ::testing::Values(
        YearCase{"OneBelow", "1979", false}, YearCase{"First", "1980", true},
        YearCase{"Middle", "1990", true}, YearCase{"Last", "2000", true},
        YearCase{"OneAbove", "2001", false}, YearCase{"Plus", "+1990", true},
        YearCase{"LeadingZero", "01990", true}, YearCase{"TrailingBlank", "1990 ", false},
        YearCase{"LeadingBlank", " 1990", false}, YearCase{"Empty", "", false},
        YearCase{"PlusAlone", "+", false}, YearCase{"TwoPlus", "++1990", false},
        YearCase{"Minus", "-1990", false}, YearCase{"Letter", "19a0", false},
        YearCase{"Huge", "99999999999999991990", false}),
    CaseName());

class FileDirectoryPartTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileDirectoryPartTest, TakesTheDirectoryBeforeTheLastBackslash) {
  EXPECT_EQ(FileDirectoryPart(GetParam().input), GetParam().expected);
}

// In CutAt31 the last backslash is at index 3 + 29 + 5 = 37. That is more than 31, so the part is
// cut to its first 31 characters: "C:\" and 28 D's.
INSTANTIATE_TEST_SUITE_P(
    Table, FileDirectoryPartTest,
    ::testing::Values(TextCase{"DriveRoot", "C:\\NAME.LOG", "C:\\"},
                      TextCase{"Directory", "C:\\SF\\HEY.LOG", "C:\\SF"},
                      TextCase{"Deeper", "C:\\SF\\LOGS\\HEY.LOG", "C:\\SF\\LOGS"},
                      // A backslash at index 2 always keeps it, as for a drive's root.
                      TextCase{"RelativeTwoLetters", "SF\\HEY.LOG", "SF\\"},
                      TextCase{"Relative", "BBS\\HEY.LOG", "BBS"},
                      TextCase{"LeadingLoneBackslash", "\\HEY.LOG", ""},
                      TextCase{"DriveLessDirectory", "\\SF\\HEY.LOG", "\\SF"},
                      TextCase{"CutAt31", "C:\\" + std::string(29, 'D') + "EXTRA\\R.LOG",
                               "C:\\" + std::string(28, 'D')}),
    CaseName());

// The rules on a real file system: C:\UP exists, the editor starts in C:\CFG.
class FieldRuleTest : public EditorHostTest {
 protected:
  // C:\UP and D:\TMP exist as host directories before the file services start, with the process in
  // C:\CFG.
  void SetUp() override {
    EditorHostTest::SetUp();
    MakeDir("UP");
    ASSERT_EQ(mkdir(D("TMP").c_str(), 0755), 0);
    StartIn("CFG");
  }
  // Applies the rule of `line` to `value`; `keys` close a not-found box.
  bool Apply(int line, std::string* value, const std::string& keys = "") {
    // A new editor per call records the current drive and directory as its start, so every Apply
    // returns to wherever the test last started.
    Editor& e = MakeEditor(keys);
    bool accepted = ApplyFieldRule(e, line, value);
    // When a box is expected, its key must have been read. When no keys are given, this only
    // checks that nothing was left over.
    EXPECT_TRUE(keyboard_->AllRead()) << "a not-found box was expected";
    return accepted;
  }
  bool BoxShown() {
    return ScreenLog().find("NotFoundBox: Can't found ") != std::string::npos;
  }
  // The box's lines in the screen log when it showed `name`.
  static std::string BoxLog(const std::string& name) {
    // The expected log has no line for an empty name, as the empty-value and leading-backslash
    // cases rely on.
    std::string log = "NotFoundBox: Can't found \n";
    if (!name.empty()) log += "NotFoundBox: " + name + "\n";
    return log + "NotFoundBox: Press a key to continue\n";
  }
  bool BoxShowed(const std::string& name) {
    return ScreenLog().find(BoxLog(name)) != std::string::npos;
  }
  void ExpectBackAtStart() {
    // Drive 3 is C: here, as drive 4 is D: in the other-drive test.
    EXPECT_EQ(fs_->CurrentDrive(), 3);
    EXPECT_EQ(CurrentDosDirectory(3), "\\CFG");
  }
};

TEST_F(FieldRuleTest, DirectoryThatExistsIsAccepted) {
  std::string value = "C:\\UP";
  EXPECT_TRUE(Apply(kDownloadPathLine, &value));
  EXPECT_FALSE(BoxShown());
  EXPECT_EQ(value, "C:\\UP");
  ExpectBackAtStart();
}

TEST_F(FieldRuleTest, MissingDirectoryShowsTheValueInTheBox) {
  // The empty value is rejected before any directory change and still shows the box. Q: is a drive
  // with no host directory behind it.
  for (std::string value : {"C:\\NOPE", "C:\\UP\\NOPE", "Q:\\UP", ""}) {
    EXPECT_FALSE(Apply(kDownloadPathLine, &value, "x")) << value;
    EXPECT_TRUE(BoxShowed(value)) << value << "\n" << ScreenLog();
    ExpectBackAtStart();
  }
}

// A plain file where a directory is named fails the change of directory and is rejected.
TEST_F(FieldRuleTest, PlainFileIsNoDirectory) {
  WriteHostFile(C("UP/FILE"), "x");
  std::string value = "C:\\UP\\FILE";
  EXPECT_FALSE(Apply(kDownloadPathLine, &value, "x"));
}

// TestDirectory restores only the start drive's directory, so D: keeps \TMP as its current
// directory after the check.
TEST_F(FieldRuleTest, DirectoryOnAnotherDriveStaysCurrentThere) {
  std::string value = "D:\\TMP";
  EXPECT_TRUE(Apply(kDownloadPathLine, &value));
  ExpectBackAtStart();
  EXPECT_EQ(CurrentDosDirectory(4), "\\TMP");
}

// The start directory is over 80 characters long and must still be restored in full after the
// check.
TEST_F(FieldRuleTest, DeepStartDirectoryIsReturnedTo) {
  std::string deep = "CFG/" + std::string(40, 'L') + "/" + std::string(40, 'M');
  StartIn(deep);
  std::string value = "C:\\UP";
  EXPECT_TRUE(Apply(kDownloadPathLine, &value));
  EXPECT_EQ(CurrentDosDirectory(3),
            "\\CFG\\" + std::string(40, 'L') + "\\" + std::string(40, 'M'));
}

struct FileRuleCase {
  const char* name;
  int line;
  std::string value;
  bool accepted;
  std::string result;              // the value afterwards
  std::optional<std::string> box;  // the name in the not-found box
};

void PrintTo(const FileRuleCase& c, std::ostream* os) { *os << c.name; }

class FileRuleTest : public FieldRuleTest,
                     public ::testing::WithParamInterface<FileRuleCase> {};

// The 28-D directory lets the cut directory part of ReportLongDirectoryCut exist even though the
// full directory named in the value does not.
TEST_P(FileRuleTest, TestsTheDirectoryPartAndFixesTheCase) {
  const FileRuleCase& c = GetParam();
  MakeDir(std::string(28, 'D'));
  std::string value = c.value;
  EXPECT_EQ(Apply(c.line, &value, c.box ? "x" : ""), c.accepted);
  EXPECT_EQ(value, c.result);
  if (c.box) {
    EXPECT_TRUE(BoxShowed(*c.box)) << ScreenLog();
  } else {
    EXPECT_FALSE(BoxShown());
  }
  ExpectBackAtStart();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileRuleTest,
    ::testing::Values(
        FileRuleCase{"ReportNone", kReportFileLine, "none", true, "NONE", std::nullopt},
        FileRuleCase{"ReportBareName", kReportFileLine, "hey.log", true, "HEY.LOG",
                     std::nullopt},
        FileRuleCase{"ReportInRoot", kReportFileLine, "c:\\hey.log", true, "C:\\HEY.LOG",
                     std::nullopt},
        FileRuleCase{"ReportInDirectory", kReportFileLine, "c:\\up\\hey.log", true,
                     "C:\\UP\\HEY.LOG", std::nullopt},
        FileRuleCase{"ReportMissingDirectory", kReportFileLine, "c:\\nope\\hey.log",
                     false, "c:\\nope\\hey.log", "c:\\nope"},
        FileRuleCase{"ReportLeadingBackslash", kReportFileLine, "\\hey.log", false,
                     "\\hey.log", ""},
        FileRuleCase{"ReportLongDirectoryCut", kReportFileLine,
                     "C:\\" + std::string(28, 'D') + "EXTRA\\R.LOG", true,
                     "C:\\" + std::string(28, 'D') + "EXTRA\\R.LOG", std::nullopt},
        FileRuleCase{"ReportLongDirectoryMissing", kReportFileLine,
                     "C:\\" + std::string(28, 'E') + "EXTRA\\R.LOG", false,
                     "C:\\" + std::string(28, 'E') + "EXTRA\\R.LOG",
                     "C:\\" + std::string(28, 'E')},
        FileRuleCase{"BannerNone", kBannerFileLine, "none", true, "NONE", std::nullopt},
        FileRuleCase{"BannerDirectoryKeepsCase", kBannerFileLine, "c:\\up\\Banner.txt",
                     true, "c:\\up\\Banner.txt", std::nullopt},
        FileRuleCase{"BannerMissingDirectory", kBannerFileLine, "c:\\nope\\b.txt", false,
                     "c:\\nope\\b.txt", "c:\\nope"}),
    CaseName());

// The BBS type and base port are upper-cased, while the archiver suffix line keeps the case it was
// typed in.
TEST_F(FieldRuleTest, CaseRules) {
  std::string bbs = "sf", port = "3f8h", suffix = "zip";
  EXPECT_TRUE(Apply(kBbsTypeLine, &bbs));
  EXPECT_TRUE(Apply(kBasePortLine, &port));
  EXPECT_TRUE(Apply(kArchiverSuffix1Line, &suffix));
  EXPECT_EQ(bbs, "SF");
  EXPECT_EQ(port, "3F8H");
  EXPECT_EQ(suffix, "zip");
}

// A rejected year shows no box, and an accepted year keeps its '+' because the rule never rewrites
// the value.
TEST_F(FieldRuleTest, YearIsRejectedSilentlyAndKeptAsTyped) {
  std::string wrong = "1979", plus = "+1990";
  EXPECT_FALSE(Apply(kDateYearLine, &wrong));
  EXPECT_TRUE(Apply(kDateYearLine, &plus));
  EXPECT_EQ(wrong, "1979");
  EXPECT_EQ(plus, "+1990");
  EXPECT_FALSE(BoxShown());
}

}  // namespace
}  // namespace zelm
