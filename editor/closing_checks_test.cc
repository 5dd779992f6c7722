/*
 * Tests the closing text in two parts: PathWarning's padding to 14 characters, checked over a
 * table of names, and WriteClosingChecks, run on a host tree where C:\VIRUS holds SCAN.EXE and
 * C:\BIN, the only PATH element, holds MV. Each fixture test builds an editor, sets the scanner
 * and the move program, runs the checks and compares the whole console text. That text always ends
 * in the closing words. Cases cover a scanner found directly, in any case or along PATH; names
 * found nowhere; hidden and system files; a failed write, reported first; and the pkzip check,
 * which is tied to a banner and a ZIP slot.
 */
#include "editor/closing_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "editor/editor_test_support.h"

namespace zelm {
namespace {

// `name` only labels the case in test output, through PrintTo; `program` goes into PathWarning and
// `expected` is the whole line.
struct WarningCase {
  const char* name;
  std::string program;
  std::string expected;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class PathWarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(PathWarningTest, PadsTheNameTo14Characters) {
  EXPECT_EQ(PathWarning(GetParam().program), GetParam().expected);
}

// Worked example: "PKZIP.EXE" has 9 characters, so 5 blanks bring it to 14, and the text's own
// leading blank follows. From 14 characters on no blank is added, so the 20-character name runs
// straight into " isn't".
INSTANTIATE_TEST_SUITE_P(
    Table, PathWarningTest,
    ::testing::Values(
        WarningCase{"Empty", "",
                    "Warning :                "
                    "isn't in Path, please correct this ..."},
        WarningCase{"Short", "PKZIP.EXE",
                    "Warning : PKZIP.EXE      isn't in Path, please correct this ..."},
        WarningCase{"Thirteen", "ABCDEFGHI.EXE",
                    "Warning : ABCDEFGHI.EXE  isn't in Path, please correct this ..."},
        WarningCase{"Fourteen", "ABCDEFGHIJ.EXE",
                    "Warning : ABCDEFGHIJ.EXE isn't in Path, please correct this ..."},
        WarningCase{
            "Twenty", "LONGNAMEOFTWENTY.EXE",
            "Warning : LONGNAMEOFTWENTY.EXE isn't in Path, please correct this ..."}),
    CaseName());

const char kDone[] = "\r\n\r\nZELMOR CFG File is Done, Thank you !!\r\n\r\n";

// C:\VIRUS holds the scanner; C:\BIN, the only PATH element, the move program.
class ClosingChecksTest : public EditorHostTest {
 protected:
  // Starting in C:\CFG makes that the directory where a name with no directory is looked for as a
  // plain file.
  void SetUp() override {
    EditorHostTest::SetUp();
    MakeDir("VIRUS");
    MakeDir("BIN");
    WriteHostFile(C("VIRUS/SCAN.EXE"), "x");
    WriteHostFile(C("BIN/MV"), "x");
    StartIn("CFG");
  }
  // The console text builds up over calls, so tests that call this more than once clear
  // console_.text in between.
  std::string Checks(const std::string& scanner, DosError write_error = kDosOk) {
    Editor& e = MakeEditor("", {"PATH=C:\\BIN"});
    e.state.config.ScannerProgram = scanner;
    e.state.config.MoveProgram = "MV";
    WriteClosingChecks(e, write_error);
    return console_.text;
  }
  // Unlike PathWarning, the scanner warning puts two blanks after the name and ends in a line
  // break of its own.
  static std::string ScannerWarning(const std::string& name) {
    return "\r\nWarning : " + name + "  isn't found, Please correct this ...\r\n";
  }
};

TEST_F(ClosingChecksTest, ScannerFoundSaysOnlyDone) {
  EXPECT_EQ(Checks("C:\\VIRUS\\SCAN.EXE"), kDone);
}

// A bare lower-case name matches the upper-case file CLAM in the current directory, and a
// lower-case full path still finds SCAN.EXE.
TEST_F(ClosingChecksTest, ScannerNameInTheCurrentDirectoryOrAnyCase) {
  WriteHostFile(C("CFG/CLAM"), "x");
  EXPECT_EQ(Checks("clam"), kDone);
  console_.text.clear();
  EXPECT_EQ(Checks("c:\\virus\\scan.exe"), kDone);
}

// The tester finds a bare scanner name along the PATH (zelmscan in the
// example configuration); only a name found nowhere is warned about.
TEST_F(ClosingChecksTest, BareScannerNameIsLookedForAlongThePath) {
  // MV is not in C:\CFG but is found along PATH, in either case. "C:MV" and "\MV" carry a drive or
  // a directory, so they are not bare and PATH is never searched for them.
  EXPECT_EQ(Checks("MV"), kDone);
  console_.text.clear();
  EXPECT_EQ(Checks("mv"), kDone);
  for (std::string name : {"NOSCAN", "C:MV", "\\MV"}) {
    console_.text.clear();
    EXPECT_EQ(Checks(name), ScannerWarning(name) + kDone) << name;
  }
}

TEST_F(ClosingChecksTest, MissingScannerIsWarnedAbout) {
  for (std::string name :
       {"C:\\VIRUS\\NONE.EXE", "C:\\NOPE\\SCAN.EXE", "", "C:\\VIRUS"}) {
    console_.text.clear();
    EXPECT_EQ(Checks(name), ScannerWarning(name) + kDone) << name;
  }
}

TEST_F(ClosingChecksTest, HiddenOrSystemScannerDoesNotCount) {
  WriteHostFile(C("VIRUS/HIDDEN.EXE"), "x");
  WriteHostFile(C("VIRUS/SYSTEM.EXE"), "x");
  // Gives the two files their DOS attributes through host extended attributes; without support for
  // those the test cannot set them, so it is skipped.
  if (!SetDosAttrib(C("VIRUS/HIDDEN.EXE"), "0x22") ||
      !SetDosAttrib(C("VIRUS/SYSTEM.EXE"), "0x24")) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  }
  for (std::string name : {"C:\\VIRUS\\HIDDEN.EXE", "C:\\VIRUS\\SYSTEM.EXE"}) {
    console_.text.clear();
    EXPECT_EQ(Checks(name), ScannerWarning(name) + kDone) << name;
  }
}

TEST_F(ClosingChecksTest, FileNotWrittenIsSaidFirst) {
  // Access denied is printed as DOS error code 5, before the closing words.
  EXPECT_EQ(Checks("C:\\VIRUS\\SCAN.EXE", kDosAccessDenied),
            "\r\nWarning : zelmor.cfg  couldn't be written, Dos Error Code 5\r\n" +
                std::string(kDone));
}

// The ZIP banner needs a "pkzip" along PATH, whatever the ZIP slot names.
TEST_F(ClosingChecksTest, BannerProgramIsWarnedAboutWhenABannerIsSet) {
  struct Case {
    const char* what;
    std::string banner, zip_suffix;
    bool pkzip_in_path, warned;
  };
  const std::vector<Case> cases = {
      {"banner and a ZIP slot", "C:\\BBS\\BANNER.TXT", "zip", false, true},
      {"no banner", "NONE", "ZIP", false, false},
      {"no ZIP slot", "C:\\BBS\\BANNER.TXT", "LZH", false, false},
      {"pkzip linked along PATH", "C:\\BBS\\BANNER.TXT", "ZIP", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // PKZIP is written only for the last case, so the earlier cases run without it along PATH.
    if (c.pkzip_in_path) WriteHostFile(C("BIN/PKZIP"), "x");
    Editor& e = MakeEditor("", {"PATH=C:\\BIN"});
    e.state.config.ScannerProgram = "C:\\VIRUS\\SCAN.EXE";
    e.state.config.MoveProgram = "MV";
    e.state.config.BannerFile = c.banner;
    // Only the first archiver slot's suffix is set; the lower-case "zip" still counts as a ZIP
    // slot because the match ignores case.
    e.state.config.ArchiverSuffix[0] = c.zip_suffix;
    console_.text.clear();
    WriteClosingChecks(e, kDosOk);
    EXPECT_EQ(console_.text,
              (c.warned ? "\r\n" + PathWarning("pkzip") : std::string()) + kDone);
  }
}

}  // namespace
}  // namespace zelm
