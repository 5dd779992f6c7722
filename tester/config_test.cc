/*
 * Tests JoinConfigDir's rule case by case, and LoadTesterConfiguration against configuration files
 * written on the host. The load tests cover both line ends, BasePort giving PortAddress and
 * LocalMode, a drive-only argument, and missing or read-only files being refused.
 */
#include "tester/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tester/tester_core_test_support.h"

namespace zelm {
namespace {

TEST(JoinConfigDirTest, JoinsByTheDosRule) {
  struct Case {
    const char* config_dir;
    const char* expected;
  };
  // The length check comes before the separator check, so any two-character directory, "BB" as
  // well as "C:", is joined with nothing between.
  const Case cases[] = {
      {"", "zelmor.cfg"},      // the current directory
      {"C:", "C:zelmor.cfg"},  // drive C's current directory
      {"C:\\BBS", "C:\\BBS\\zelmor.cfg"},
      {"C:\\BBS\\", "C:\\BBS\\zelmor.cfg"},
      {"C:\\", "C:\\zelmor.cfg"},
      {"\\", "\\zelmor.cfg"},
      {"BB", "BBzelmor.cfg"},            // two characters are taken as "X:"
      {"C:/BBS/", "C:/BBS/zelmor.cfg"},  // a slash ends a directory as well
      {"BBS", "BBS\\zelmor.cfg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinConfigDir(c.config_dir, "zelmor.cfg"), c.expected) << c.config_dir;
  }
}

TEST(JoinConfigDirTest, KeepsLongDirectoriesWhole) {
  // 153 characters plus the name are returned whole; nothing is cut to a DOS length.
  std::string long_dir = "C:\\" + std::string(150, 'D');
  EXPECT_EQ(JoinConfigDir(long_dir, "zelmor.log"), long_dir + "\\zelmor.log");
}

class LoadConfigurationTest : public TesterCoreTest {};

TEST_F(LoadConfigurationTest, CrLfAndLfFilesReadTheSame) {
  ConfigLines cfg;
  cfg.Set("BbsType", "SF")
      .Set("BasePort", "3F8H")
      .Set("DownloadPath", "C:\\UP")
      .Set("ArchiverSuffix1", "ZIP")
      .Set("ArchiverOptions4", "-o");
  MakeHostDirectory(C("BBS"));
  // The same fields written with LF and then CRLF line ends must read alike.
  for (const char* line_end : {"\n", "\r\n"}) {
    WriteHostFile(C("BBS/zelmor.cfg"), cfg.Text(line_end));
    TesterState s;
    s.arguments = {"C:\\BBS"};
    ASSERT_TRUE(LoadTesterConfiguration(s, *fs_));
    EXPECT_EQ(s.config.BbsType, "SF");
    EXPECT_EQ(s.config.DownloadPath, "C:\\UP");
    EXPECT_EQ(s.config.ArchiverSuffix[0], "ZIP");
    EXPECT_EQ(s.config.ArchiverOptions[3], "-o");
    // A nonzero port address means not local mode.
    EXPECT_EQ(s.PortAddress, 0x3F8);
    EXPECT_FALSE(s.LocalMode);
    EXPECT_EQ(s.LogFilePath, "C:\\BBS\\zelmor.log");
  }
}

TEST_F(LoadConfigurationTest, PortAddressDecidesLocalMode) {
  struct Case {
    const char* base_port;
    uint16_t port;
    bool local;
  };
  // As expected here: lowercase "3f8h" reads as 3, and "10000" reads as 0 and so gives local mode.
  const Case cases[] = {
      {"3F8H", 0x3F8, false}, {"2E8H", 0x2E8, false}, {"0000", 0, true},
      {"", 0, true},          {"3f8h", 3, false},     {"10000", 0, true},
  };
  for (const Case& c : cases) {
    WriteHostFile(C("zelmor.cfg"),
                  ConfigLines().Set("ComPort", "4").Set("BasePort", c.base_port).Text());
    TesterState s;
    // No argument, so ConfigDir is empty and both the file and the log are named in the current
    // directory.
    ASSERT_TRUE(LoadTesterConfiguration(s, *fs_)) << c.base_port;
    EXPECT_EQ(s.PortAddress, c.port) << c.base_port;
    EXPECT_EQ(s.LocalMode, c.local) << c.base_port;
    EXPECT_EQ(s.LogFilePath, "zelmor.log");
  }
}

TEST_F(LoadConfigurationTest, DriveOnlyArgumentUsesThatDrivesCurrentDirectory) {
  MakeHostDirectory(D("CFG"));
  WriteHostFile(D("CFG/zelmor.cfg"), ConfigLines().Set("BbsType", "TRI").Text());
  // With D:\CFG as drive D's current directory, the argument "D:" joins to "D:zelmor.cfg" and
  // finds the file there.
  ASSERT_EQ(fs_->ChangeDirectory("D:\\CFG"), kDosOk);
  ASSERT_EQ(fs_->SelectDrive(3), kDosOk);
  TesterState s;
  s.arguments = {"D:"};
  ASSERT_TRUE(LoadTesterConfiguration(s, *fs_));
  EXPECT_EQ(s.config.BbsType, "TRI");
  EXPECT_EQ(s.LogFilePath, "D:zelmor.log");
}

TEST_F(LoadConfigurationTest, MissingOrReadOnlyFileIsNotUsed) {
  TesterState s;
  s.arguments = {"C:\\NOWHERE"};
  EXPECT_FALSE(LoadTesterConfiguration(s, *fs_));

  WriteHostFile(C("zelmor.cfg"), ConfigLines().Set("BbsType", "SF").Text());
  // With mode 0444, the read-and-write open fails even though the file exists.
  ASSERT_EQ(chmod(C("zelmor.cfg").c_str(), 0444), 0);
  TesterState read_only;
  EXPECT_FALSE(LoadTesterConfiguration(read_only, *fs_));
  // The configuration was reset before the open, so a refused file leaves every field empty.
  EXPECT_EQ(read_only.config.BbsType, "");
}

}  // namespace
}  // namespace zelm
