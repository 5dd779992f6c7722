/*
 * Tests the environment readers and the PATH search. GetEnvString and GetEnvValue run on plain
 * string vectors, and GetEnvValue is checked through a table of cases. IsInPath runs against the
 * fixture's C: drive, with DOS empty, UTIL holding programs and a directory named like one,
 * ROOT.EXE in the root, and WORK as the current directory. Each row of the IsInPath table gives a
 * PATH, a program name and whether it should be found. Separate tests count the finds the search
 * makes, check that error reports are switched off, and check files with DOS attributes.
 */
#include "editor/path_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/editor_test_support.h"
#include "platform/testing/faulty_filesystem.h"

namespace zelm {
namespace {

// Three strings give indices 0 to 2. Index 3 equals the size and yields the empty end text, and
// index 4 lies past it, so it yields nullopt. The 300-character string comes back cut to 256.
TEST(GetEnvStringTest, GivesTheStringsThenTheEmptyEndThenNothing) {
  std::vector<std::string> environment = {"A=1", "B=2", std::string(300, 'x')};
  EXPECT_EQ(GetEnvString(environment, 0), "A=1");
  EXPECT_EQ(GetEnvString(environment, 1), "B=2");
  EXPECT_EQ(GetEnvString(environment, 2), std::string(256, 'x'));
  EXPECT_EQ(GetEnvString(environment, 3), "");
  EXPECT_EQ(GetEnvString(environment, 4), std::nullopt);
}

// One row of the GetEnvValue table; `asked` is the variable name searched for and `expected` the
// value returned.
struct EnvCase {
  const char* name;
  std::vector<std::string> environment;
  const char* asked;
  std::string expected;
};

// gtest prints a parameter through this overload, so a failing row shows its name.
void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class GetEnvValueTest : public ::testing::TestWithParam<EnvCase> {};

TEST_P(GetEnvValueTest, FindsTheFirstVariableOfThatName) {
  EXPECT_EQ(GetEnvValue(GetParam().environment, GetParam().asked), GetParam().expected);
}

// LongValueCut: GetEnvString first cuts "PATH=" plus 300 p's to 256 characters, which leaves 251
// p's after the five-character "PATH=". NameCutAtFifteen: "ABCDEFGHIJKLMNOPQ" is cut to its first
// 15 letters, which then match the 15-letter name asked. In EmptyStringEndsEnvironment the empty
// second string stops the search before PATH is reached.
INSTANTIATE_TEST_SUITE_P(
    Table, GetEnvValueTest,
    ::testing::Values(
        EnvCase{"Upper", {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"}, "path", "C:\\DOS"},
        EnvCase{"MixedCase", {"Path=C:\\DOS"}, "path", "C:\\DOS"},
        EnvCase{"Missing", {"PATHS=C:\\DOS", "XPATH=C:\\X"}, "path", ""},
        EnvCase{"NoEnvironment", {}, "path", ""},
        EnvCase{"FirstWins", {"PATH=C:\\ONE", "path=C:\\TWO"}, "path", "C:\\ONE"},
        EnvCase{"BlankEndsValue", {"PATH=C:\\A B;C:\\C"}, "path", "C:\\A"},
        EnvCase{"EqualsEndsValue", {"PATH=C:\\A=B"}, "path", "C:\\A"},
        EnvCase{"SeparatorsSkipped", {"  PATH = =C:\\A"}, "path", "C:\\A"},
        EnvCase{"EmptyValue", {"PATH="}, "path", ""},
        EnvCase{"EmptyStringEndsEnvironment", {"A=1", "", "PATH=C:\\A"}, "path", ""},
        EnvCase{"NameCutAtFifteen", {"ABCDEFGHIJKLMNOPQ=1"}, "abcdefghijklmno", "1"},
        EnvCase{"LongValueCut",
                {"PATH=" + std::string(300, 'p')},
                "path",
                std::string(251, 'p')}),
    CaseName());

// C:\DOS (empty), C:\UTIL (EXTRACT.EXE and friends), C:\WORK the current
// directory (LOCAL.EXE), ROOT.EXE in C:\.
class IsInPathTest : public EditorHostTest {
 protected:
  // DIRPROG.EXE is made as a directory, so a match on it must be refused by the search letters,
  // which name no directories.
  void SetUp() override {
    EditorHostTest::SetUp();
    MakeDir("DOS");
    MakeDir("UTIL");
    MakeDir("UTIL/DIRPROG.EXE");
    WriteHostFile(C("UTIL/EXTRACT.EXE"), "x");
    WriteHostFile(C("ROOT.EXE"), "x");
    StartIn("WORK");
    WriteHostFile(C("WORK/LOCAL.EXE"), "x");
  }
  bool Find(const std::vector<std::string>& environment, const std::string& name) {
    return IsInPath(*fileutil_, environment, name);
  }
};

struct PathCase {
  const char* name;
  std::vector<std::string> environment;
  const char* program;
  bool found;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class IsInPathTableTest : public IsInPathTest,
                          public ::testing::WithParamInterface<PathCase> {};

TEST_P(IsInPathTableTest, SearchesThePathElements) {
  const PathCase& c = GetParam();
  EXPECT_EQ(Find(c.environment, c.program), c.found);
}

// TrailingBackslashDoubled: "C:\UTIL\" is longer than three characters, so another backslash is
// added before the name; the doubled separator makes the text skipped. DriveRootGetsNoBackslash:
// "C:\" is three characters, so the text is "C:\ROOT.EXE". The empty-element cases search the bare
// name, which lies in WORK. With no PATH, GetEnvValue gives the empty text, so the loop runs once
// with an empty element. BlankCutsTheValue leaves PATH as "C:\DOS" alone.
INSTANTIATE_TEST_SUITE_P(
    Table, IsInPathTableTest,
    ::testing::Values(
        PathCase{"SecondElement", {"PATH=C:\\DOS;C:\\UTIL"}, "EXTRACT.EXE", true},
        PathCase{"AnyCase", {"PATH=C:\\DOS;C:\\UTIL"}, "extract.exe", true},
        PathCase{"ExtensionNotCompleted", {"PATH=C:\\DOS;C:\\UTIL"}, "EXTRACT", false},
        PathCase{"OwnDirectoryNotFound",
                 {"PATH=C:\\DOS;C:\\UTIL"},
                 "C:\\UTIL\\EXTRACT.EXE",
                 false},
        PathCase{"MixedCaseVariable", {"Path=C:\\UTIL"}, "EXTRACT.EXE", true},
        PathCase{
            "CurrentDirectoryNotSearched", {"PATH=C:\\DOS;C:\\UTIL"}, "LOCAL.EXE", false},
        PathCase{
            "TrailingSemicolonIsCurrentDirectory", {"PATH=C:\\DOS;"}, "LOCAL.EXE", true},
        PathCase{
            "LeadingSemicolonIsCurrentDirectory", {"PATH=;C:\\DOS"}, "LOCAL.EXE", true},
        PathCase{"DoubleSemicolonIsCurrentDirectory",
                 {"PATH=C:\\DOS;;C:\\UTIL"},
                 "LOCAL.EXE",
                 true},
        PathCase{
            "NoPathCurrentDirectoryOnly", {"COMSPEC=C:\\COMMAND.COM"}, "LOCAL.EXE", true},
        PathCase{"NoPathNothingElse", {"COMSPEC=C:\\COMMAND.COM"}, "EXTRACT.EXE", false},
        PathCase{"EmptyPathCurrentDirectoryOnly", {"PATH="}, "LOCAL.EXE", true},
        PathCase{"TrailingBackslashDoubled", {"PATH=C:\\UTIL\\"}, "EXTRACT.EXE", false},
        PathCase{"DriveRootGetsNoBackslash", {"PATH=C:\\"}, "ROOT.EXE", true},
        PathCase{"DriveOnlyIsItsCurrentDirectory", {"PATH=C:"}, "LOCAL.EXE", true},
        PathCase{"BlankCutsTheValue",
                 {"PATH=C:\\DOS C:\\UTIL;C:\\UTIL"},
                 "EXTRACT.EXE",
                 false},
        PathCase{"MissingDirectoryPassedOver",
                 {"PATH=C:\\NOPE;X:\\BAD;C:\\UTIL"},
                 "EXTRACT.EXE",
                 true},
        PathCase{"DirectoryDoesNotCount", {"PATH=C:\\UTIL"}, "DIRPROG.EXE", false},
        PathCase{"Wildcard", {"PATH=C:\\DOS;C:\\UTIL"}, "EXTR*.EXE", true},
        PathCase{"EmptyName", {"PATH=C:\\DOS;C:\\UTIL"}, "", false}),
    CaseName());

TEST_F(IsInPathTest, TriesTheElementsInOrder) {
  FaultyFileSystem counting(*fs_);
  FileUtil fileutil(counting, handles_);
  EXPECT_TRUE(IsInPath(fileutil, {"PATH=C:\\DOS;C:\\UTIL;C:\\"}, "EXTRACT.EXE"));
  EXPECT_EQ(counting.Calls(FaultyFileSystem::Operation::kFindFirst), 2);
}

// IsInPath sets ReportErrors to false and never sets it back, so it stays false after the call
// returns.
TEST_F(IsInPathTest, SwitchesTheErrorReportOffForGood) {
  ASSERT_TRUE(fileutil_->ReportErrors);
  // A missing directory would end the program with the report still on.
  EXPECT_FALSE(Find({"PATH=C:\\NOPE"}, "EXTRACT.EXE"));
  EXPECT_FALSE(fileutil_->ReportErrors);
}

// Each file must be found through the search letters, which include read-only, hidden and system
// files. The test is skipped when the host cannot store the DOS attributes.
TEST_F(IsInPathTest, HiddenSystemAndReadOnlyFilesCount) {
  WriteHostFile(C("UTIL/HIDDEN.EXE"), "x");
  WriteHostFile(C("UTIL/SYSTEM.EXE"), "x");
  WriteHostFile(C("UTIL/READONLY.EXE"), "x");
  ASSERT_EQ(chmod(C("UTIL/READONLY.EXE").c_str(), 0444), 0);
  if (!SetDosAttrib(C("UTIL/HIDDEN.EXE"), "0x22") ||
      !SetDosAttrib(C("UTIL/SYSTEM.EXE"), "0x24")) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  }
  for (const char* name : {"HIDDEN.EXE", "SYSTEM.EXE", "READONLY.EXE"}) {
    EXPECT_TRUE(Find({"PATH=C:\\UTIL"}, name)) << name;
  }
}

}  // namespace
}  // namespace zelm
