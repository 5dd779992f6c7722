/*
 * Checks the host-path helpers and SnapshotName against tables of inputs and expected outputs,
 * printing the input of any case that fails.
 */
#include "checker/host_names.h"

#include <gtest/gtest.h>

#include "checker/check_run.h"

namespace zelm {
namespace {

TEST(HostNamesTest, AbsolutePathsNormalisedOnTheirText) {
  struct Case {
    std::string cwd, path, absolute;
  };
  // ".." removes one component and stops at the root, so "/" with "../../a" gives "/a"; blanks and
  // brackets pass through untouched.
  const std::vector<Case> cases = {
      {"/home/bbs", "up/a.zip", "/home/bbs/up/a.zip"},
      {"/home/bbs", "./up//a.zip", "/home/bbs/up/a.zip"},
      {"/home/bbs", "../x/a.zip", "/home/x/a.zip"},
      {"/", "../../a", "/a"},
      {"/home/bbs", "/abs/./b/../c", "/abs/c"},
      {"/home/bbs", "/", "/"},
      {"/home/bbs", "my file [1].zip", "/home/bbs/my file [1].zip"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AbsoluteHostPath(c.cwd, c.path), c.absolute) << c.path;
}

TEST(HostNamesTest, DosPathsThroughTheDriveMap) {
  DriveTable drives;
  // Drive 3 is expected to spell as C: and drive 4 as D:.
  drives.Map(3, "/");
  drives.Map(4, "/srv/bbs");
  EXPECT_EQ(DosPathOf(drives, "/tmp/zelmcheck-ab12/in"), "C:\\tmp\\zelmcheck-ab12\\in");
  EXPECT_EQ(DosPathOf(drives, "/srv/bbs/up"), "D:\\up");
  // A backslash inside a host component has no DOS spelling, so nothing comes back.
  EXPECT_EQ(DosPathOf(drives, "/tmp/back\\slash"), std::nullopt);
  DriveTable only_d;
  only_d.Map(4, "/srv/bbs");
  // With no drive mapped at the root, "/tmp" lies on no drive.
  EXPECT_EQ(DosPathOf(only_d, "/tmp"), std::nullopt);

  EXPECT_TRUE(IsOneTailWord("C:\\tmp\\zelmcheck-ab12\\in"));
  EXPECT_FALSE(IsOneTailWord("C:\\my tmp\\in"));
  EXPECT_FALSE(IsOneTailWord("C:\\tmp\\a\tb"));
  EXPECT_FALSE(IsOneTailWord(""));
}

TEST(HostNamesTest, SnapshotNamesKeepOnlyASafeSuffix) {
  struct Case {
    size_t index;
    std::string host_name, snapshot;
  };
  // The expected names keep up to three bytes after the last dot, upper-cased, with each byte
  // outside the kept set turned to "_": "x.ZiPpy" gives "ZIP", the two bytes of the accented
  // letter give "__X", and a name with no dot uses its first three characters.
  const std::vector<Case> cases = {
      {1, "My Game (v2).zip", "U1.ZIP"},
      {2, "archive.tar.arj", "U2.ARJ"},
      {3, "README", "U3.REA"},
      {4, "x.ZiPpy", "U4.ZIP"},
      {5, "evil.z*?", "U5.Z__"},
      {6, "trailing.", "U6._"},
      {7, "dos\\name.a b", "U7.A_B"},
      {12, "caf\xC3\xA9.\xC3\xA9x", "U12.__X"},
      {8, "-rf", "U8._RF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SnapshotName(c.index, c.host_name), c.snapshot) << c.host_name;
  }
  EXPECT_EQ(HostBaseName("/srv/up/a b.zip"), "a b.zip");
  EXPECT_EQ(HostBaseName("a.zip"), "a.zip");
  // A trailing slash is dropped before the last component is taken.
  EXPECT_EQ(HostBaseName("/srv/up/dir/"), "dir");
}

}  // namespace
}  // namespace zelm
