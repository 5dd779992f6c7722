/*
 * Tests DriveTable: the default and configured roots read from environment strings, and the choice
 * of a host-root drive when none is configured. They also cover how entries are parsed and
 * normalised, Locate's deepest-root rule, and paths that lie outside every drive.
 */
#include "platform/drive_table.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(DriveTableTest, CIsTheHostRootUnlessMapped) {
  DriveTable table = DriveTable::FromEnvironment({"PATH=/usr/bin", "HOME=/root"});
  // Comparing against a string requires C: to be mapped, with "/" normalised to "".
  EXPECT_EQ(table.Root(3), "");
  EXPECT_FALSE(table.IsMapped(4));
  EXPECT_FALSE(table.Root(1).has_value());
  EXPECT_FALSE(table.IsMapped(0));
  EXPECT_FALSE(table.IsMapped(27));

  // Normalisation removes the trailing slash.
  table = DriveTable::FromEnvironment({"ZELM_DRIVE_C=/srv/bbs/"});
  EXPECT_EQ(table.Root(3), "/srv/bbs");
}

TEST(DriveTableTest, HighestFreeLetterBecomesTheHostRootWhenNoDriveIs) {
  struct Case {
    std::vector<std::string> environment;
    int root_drive;  // the one drive whose root is "/"
  };
  // Each row names the single drive expected to map "/". An explicit D: stops Z: from being added,
  // even when spelled "/srv/../", and an empty environment leaves C: as the host root.
  const Case cases[] = {
      {{"ZELM_DRIVE_C=/srv/bbs"}, 26},
      {{"ZELM_DRIVE_C=/srv/bbs", "ZELM_DRIVE_Z=/srv/z"}, 25},
      {{"ZELM_DRIVE_C=/srv/bbs", "ZELM_DRIVE_D=/"}, 4},
      {{"ZELM_DRIVE_C=/srv/bbs", "ZELM_DRIVE_D=/srv/../"}, 4},
      {{}, 3},
  };
  for (const Case& c : cases) {
    DriveTable table = DriveTable::FromEnvironment(c.environment);
    for (int drive = 1; drive <= 26; ++drive) {
      // Every drive is checked, so a second host-root drive would also fail the test.
      EXPECT_EQ(table.Root(drive) == std::string(), drive == c.root_drive)
          << ::testing::PrintToString(c.environment) << " drive " << drive;
    }
  }
}

// Each malformed entry must leave its drive unmapped, and a prefix with extra text before it is
// not read.
TEST(DriveTableTest, ReadsLettersInAnyCaseAndNormalisesRoots) {
  DriveTable table = DriveTable::FromEnvironment({
      "ZELM_DRIVE_d=/srv//bbs/./up/",
      "ZELM_DRIVE_E=/a/b/../c",
      "ZELM_DRIVE_F=relative/dir",  // ignored: would depend on the start directory
      "ZELM_DRIVE_G=",              // ignored
      "ZELM_DRIVE_1=/x",            // not a letter
      "ZELM_DRIVE_HX=/x",           // not one letter
      "XZELM_DRIVE_I=/x",
  });
  EXPECT_EQ(table.Root(4), "/srv/bbs/up");
  EXPECT_EQ(table.Root(5), "/a/c");
  for (int drive : {6, 7, 8, 9}) EXPECT_FALSE(table.IsMapped(drive)) << drive;
}

TEST(DriveTableTest, LocateChoosesTheDeepestRoot) {
  DriveTable table;
  table.Map(3, "/");
  table.Map(4, "/srv/bbs");
  table.Map(5, "/srv/bbs/work");
  table.Map(6, "/srv/bbsx");
  struct Case {
    std::string host;
    int drive;
    std::vector<std::string> components;
  };
  // "/srv/bbsy" shares text with D:'s root but not a whole component, so it falls to C:; a
  // trailing slash adds no component.
  const Case cases[] = {
      {"/", 3, {}},
      {"/usr/bin", 3, {"usr", "bin"}},
      {"/srv/bbs", 4, {}},
      {"/srv/bbs/up/", 4, {"up"}},
      {"/srv/bbs/work/a", 5, {"a"}},
      {"/srv/bbsx/a", 6, {"a"}},
      {"/srv/bbsy", 3, {"srv", "bbsy"}},
  };
  for (const Case& c : cases) {
    std::optional<DriveTable::Location> location = table.Locate(c.host);
    ASSERT_TRUE(location.has_value()) << c.host;
    EXPECT_EQ(location->drive, c.drive) << c.host;
    EXPECT_EQ(location->components, c.components) << c.host;
  }
}

TEST(DriveTableTest, LocateOutsideEveryDriveFindsNothing) {
  DriveTable table;
  table.Map(4, "/srv/bbs");
  // With no host-root drive, a path above or beside the only root finds no drive.
  EXPECT_FALSE(table.Locate("/srv").has_value());
  EXPECT_FALSE(table.Locate("/srv/bbsx").has_value());
  EXPECT_TRUE(table.Locate("/srv/bbs/x").has_value());
}

}  // namespace
}  // namespace zelm
