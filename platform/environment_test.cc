/*
 * Tests for Environment: the PATH value turned into DOS form through a DriveTable built from
 * ZELM_DRIVE_ strings, DosStrings rewriting only the entry named exactly PATH while keeping the
 * order, exact-name Get, and FromProcess read against the live environ. Each case builds its own
 * DriveTable and Environment, so cases share nothing but the process environment.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelm {
namespace {

// One case: `drives` goes to DriveTable::FromEnvironment, `path` becomes the PATH value, `dos` is
// what DosPathValue must give.
struct PathCase {
  std::vector<std::string> drives;  // ZELM_DRIVE_ strings
  std::string path;
  std::string dos;
};

TEST(EnvironmentTest, DosPathValueMapsHostElementsThroughTheDrives) {
  const PathCase cases[] = {
      {{}, "/usr/bin:/bin", "C:\\usr\\bin;C:\\bin"},
      {{}, "/", "C:\\"},
      {{}, "/usr/bin/", "C:\\usr\\bin"},
      {{}, "/usr//local/./bin", "C:\\usr\\local\\bin"},
      {{}, "", ""},
      {{}, "/usr/bin::/bin:", "C:\\usr\\bin;C:\\bin"},  // empty: the current directory
      {{}, ".:bin:/bin", "C:\\bin"},                    // relative: likewise
      {{"ZELM_DRIVE_D=/srv/bbs"},
       "/srv/bbs/tools:/usr/bin:/srv/bbs",
       "D:\\tools;C:\\usr\\bin;D:\\"},
      // With nothing on the host root, Z: is made the root: no element is lost.
      {{"ZELM_DRIVE_C=/srv/c"},
       "/usr/bin:/srv/c/x:/srv/cx",
       "Z:\\usr\\bin;C:\\x;Z:\\srv\\cx"},
      {{"ZELM_DRIVE_C=/srv/c", "ZELM_DRIVE_Z=/srv/z"}, "/usr/bin", "Y:\\usr\\bin"},
      {{}, "C:\\DOS;C:\\UTIL", "C:\\DOS;C:\\UTIL"},  // DOS form already
      {{}, "C:\\DOS", "C:\\DOS"},
      {{}, "/a;/b", "/a;/b"},
      // Relative DOS elements would find programs in the current directory.
      {{}, ".;C:\\DOS;BIN;C:;d:util;;..\\X;\\TOOLS;c:/bin;.\\", "C:\\DOS;\\TOOLS;c:/bin"},
      {{}, "C:\\BBS;.", "C:\\BBS"},
  };
  for (const PathCase& c : cases) {
    DriveTable drives = DriveTable::FromEnvironment(c.drives);
    // HOME comes first so that PATH must be found by its name, not its position.
    Environment environment({"HOME=/root", "PATH=" + c.path});
    EXPECT_EQ(environment.DosPathValue(drives), c.dos)
        << "PATH=" << c.path << " drives " << testing::PrintToString(c.drives);
  }
}

TEST(EnvironmentTest, NoPathGivesAnEmptyDosPath) {
  DriveTable drives = DriveTable::FromEnvironment({});
  // Names match case for case: "path" is not PATH, so there is no PATH and the DOS value is empty.
  EXPECT_EQ(Environment({"HOME=/root", "path=/bin"}).DosPathValue(drives), "");
}

TEST(EnvironmentTest, DosStringsConvertOnlyPathAndKeepTheOrder) {
  DriveTable drives = DriveTable::FromEnvironment({"ZELM_DRIVE_D=/srv"});
  // PATHEXT and A hold host paths under other names and must stay as they are; NOEQUALS has no '='
  // and must pass through unchanged.
  Environment environment({"Z=1", "PATHEXT=/usr/bin", "PATH=/srv/bin:/usr/bin",
                           "path=/bin", "NOEQUALS", "COMSPEC=C:\\COMMAND.COM",
                           "A=/usr/bin"});
  EXPECT_EQ(environment.DosStrings(drives),
            (std::vector<std::string>{
                "Z=1", "PATHEXT=/usr/bin", "PATH=D:\\bin;C:\\usr\\bin", "path=/bin",
                "NOEQUALS", "COMSPEC=C:\\COMMAND.COM", "A=/usr/bin"}));
  // What children get is never converted.
  EXPECT_EQ(environment.HostStrings()[2], "PATH=/srv/bin:/usr/bin");
}

TEST(EnvironmentTest, GetLooksUpTheExactNameFirstComeFirstServed) {
  // PATHX checks against prefix matches, the second PATH shows the first one wins, and "A=b=c"
  // splits at the first '='.
  Environment environment(
      {"PATHX=1", "PATH=/bin", "EMPTY=", "PATH=/second", "Lower=x", "A=b=c"});
  EXPECT_EQ(environment.Get("PATH"), "/bin");
  EXPECT_EQ(environment.Get("EMPTY"), "");
  EXPECT_EQ(environment.Get("A"), "b=c");
  EXPECT_EQ(environment.Get("PAT"), std::nullopt);
  EXPECT_EQ(environment.Get("lower"), std::nullopt);
  EXPECT_EQ(environment.Get("MISSING"), std::nullopt);
}

TEST(EnvironmentTest, FromProcessReadsTheProcessEnvironmentInOrder) {
  // The value holds a space and an '=' to show it is kept whole.
  ASSERT_EQ(setenv("ZELM_ENVIRONMENT_TEST", "a b=c", 1), 0);
  Environment environment = Environment::FromProcess();
  // Unset at once so nothing else in the process sees it; the snapshot taken just before must
  // still hold it.
  unsetenv("ZELM_ENVIRONMENT_TEST");
  EXPECT_EQ(environment.Get("ZELM_ENVIRONMENT_TEST"), "a b=c");
  std::vector<std::string> expected;
  // rfind(prefix, 0) is a prefix test: the test variable is dropped from both lists, which then
  // must match in order.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind("ZELM_ENVIRONMENT_TEST=", 0) != 0)
      expected.emplace_back(*entry);
  }
  std::vector<std::string> got;
  for (const std::string& entry : environment.HostStrings()) {
    if (entry.rfind("ZELM_ENVIRONMENT_TEST=", 0) != 0) got.push_back(entry);
  }
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace zelm
