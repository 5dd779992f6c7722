/*
 * Tests reading and writing zelmor.cfg in a host directory C:\CFG. Loading: a missing file gives
 * 26 empty values, and CR LF and LF files read alike. A short file leaves the rest empty, and a
 * line over 50 characters is cut without spilling into the next value. Ctrl-Z ends a line and NUL
 * ends a value; an upper-case name and a read-only file are read, while a directory or a hidden
 * file is not. Writing: the file holds 26 CR LF lines and keeps the name it already had. With two
 * spellings, only the lower-case file is changed. A failed write, close or rename leaves the old
 * file and no other name behind, and a read-only file is refused.
 */
#include "editor/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor_test_support.h"
#include "platform/testing/faulty_filesystem.h"

namespace zelm {
namespace {

// Every line gets `end`, the last one included, as the writer produces.
std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Gives "value1" to "valueN", so each line is told apart by its number.
std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back("value" + std::to_string(n));
  return lines;
}

class ConfigFileTest : public EditorHostTest {
 protected:
  void SetUp() override {
    EditorHostTest::SetUp();
    StartIn("CFG");
  }
  std::vector<std::string> Values(const Configuration& config) {
    std::vector<std::string> values;
    for (int n = 0; n < kConfigLines; ++n) values.push_back(config.Line(n));
    return values;
  }
  // Used to prove no temporary or second file remains next to zelmor.cfg.
  std::vector<std::string> DirectoryNames() { return HostNames(C("CFG")); }
};

TEST_F(ConfigFileTest, NoFileGivesEmptyFields) {
  EXPECT_EQ(Values(LoadEditorConfiguration(*fs_)), std::vector<std::string>(26));
}

TEST_F(ConfigFileTest, CrLfAndLfFilesReadTheSame) {
  for (const char* end : {"\r\n", "\n"}) {
    WriteHostFile(C("CFG/zelmor.cfg"), Lines(Numbered(26), end));
    EXPECT_EQ(Values(LoadEditorConfiguration(*fs_)), Numbered(26)) << "line end " << end;
  }
}

TEST_F(ConfigFileTest, ShortFileLeavesTheRestEmpty) {
  WriteHostFile(C("CFG/zelmor.cfg"), Lines(Numbered(20), "\r\n"));
  std::vector<std::string> expected = Numbered(20);
  expected.resize(26);
  EXPECT_EQ(Values(LoadEditorConfiguration(*fs_)), expected);
}

// 27 lines: the 27th must be ignored. DownloadPath's 60 characters are cut to 50. WorkPath, the
// next field, keeps its own exactly-50 text rather than receiving the 10 cut characters.
TEST_F(ConfigFileTest, LongLineIsCutAndDoesNotSpillIntoTheNextField) {
  std::vector<std::string> lines = Numbered(27);
  lines[ConfigLine("DownloadPath")] = std::string(60, 'L');
  lines[ConfigLine("WorkPath")] = std::string(50, 'F');
  WriteHostFile(C("CFG/zelmor.cfg"), Lines(lines, "\r\n"));
  std::vector<std::string> expected = lines;
  expected.resize(26);
  expected[ConfigLine("DownloadPath")] = std::string(50, 'L');
  EXPECT_EQ(Values(LoadEditorConfiguration(*fs_)), expected);
}

TEST_F(ConfigFileTest, CtrlZEndsALineAndNulEndsAValue) {
  WriteHostFile(C("CFG/zelmor.cfg"), std::string("SF\x1a"
                                                 "2\r\n3F8") +
                                         '\0' + "H\r\n");
  std::vector<std::string> expected(26);
  expected[ConfigLine("BbsType")] = "SF";
  expected[ConfigLine("ComPort")] = "2";
  expected[ConfigLine("BasePort")] = "3F8";
  EXPECT_EQ(Values(LoadEditorConfiguration(*fs_)), expected);
}

TEST_F(ConfigFileTest, UpperCaseNameAndReadOnlyFileAreRead) {
  WriteHostFile(C("CFG/ZELMOR.CFG"), Lines(Numbered(26), "\r\n"));
  ASSERT_EQ(chmod(C("CFG/ZELMOR.CFG").c_str(), 0444), 0);
  EXPECT_EQ(Values(LoadEditorConfiguration(*fs_)), Numbered(26));
}

TEST_F(ConfigFileTest, HiddenFileAndDirectoryAreNotRead) {
  // First a directory named zelmor.cfg, then a real file given the hidden attribute; neither is
  // read.
  ASSERT_EQ(mkdir(C("CFG/zelmor.cfg").c_str(), 0755), 0);
  EXPECT_EQ(Values(LoadEditorConfiguration(*fs_)), std::vector<std::string>(26));
  ASSERT_EQ(rmdir(C("CFG/zelmor.cfg").c_str()), 0);
  WriteHostFile(C("CFG/zelmor.cfg"), Lines(Numbered(26), "\r\n"));
  if (!SetDosAttrib(C("CFG/zelmor.cfg"), "0x22")) {
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  }
  EXPECT_EQ(Values(LoadEditorConfiguration(*fs_)), std::vector<std::string>(26));
}

TEST_F(ConfigFileTest, WritesTwentySixCrLfLines) {
  Configuration config;
  // Every fifth value is empty, so empty lines must still be written as bare CR LF; the
  // 31-character DownloadPath must come out whole.
  for (int n = 0; n < 26; ++n) config.Line(n) = n % 5 == 0 ? "" : "v" + std::to_string(n);
  config.DownloadPath = std::string(31, 'P');
  ASSERT_EQ(WriteEditorConfiguration(*fs_, config), kDosOk);
  std::vector<std::string> expected;
  for (int n = 0; n < 26; ++n) expected.push_back(config.Line(n));
  EXPECT_EQ(ReadHostFile(C("CFG/zelmor.cfg")), Lines(expected, "\r\n"));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"zelmor.cfg"});
}

TEST_F(ConfigFileTest, ReplacesTheFileUnderTheNameItHas) {
  WriteHostFile(C("CFG/ZELMOR.CFG"), Lines(Numbered(26), "\r\n"));
  Configuration config = LoadEditorConfiguration(*fs_);
  config.BbsType = "TRI";
  ASSERT_EQ(WriteEditorConfiguration(*fs_, config), kDosOk);
  // The existing ZELMOR.CFG is replaced in place and no lower-case file is added.
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ZELMOR.CFG"});
  std::vector<std::string> expected = Numbered(26);
  expected[ConfigLine("BbsType")] = "TRI";
  EXPECT_EQ(ReadHostFile(C("CFG/ZELMOR.CFG")), Lines(expected, "\r\n"));
}

TEST_F(ConfigFileTest, WithTwoSpellingsTheTestersFileIsEdited) {
  WriteHostFile(C("CFG/ZELMOR.CFG"), Lines(Numbered(26), "\r\n"));
  WriteHostFile(C("CFG/zelmor.cfg"),
                Lines(std::vector<std::string>(26, "lower"), "\r\n"));
  // The exact spelling wins when both exist, so the lower-case file is read and then rewritten,
  // while ZELMOR.CFG stays untouched.
  Configuration config = LoadEditorConfiguration(*fs_);
  EXPECT_EQ(config.BbsType, "lower");
  config.BbsType = "SF";
  ASSERT_EQ(WriteEditorConfiguration(*fs_, config), kDosOk);
  EXPECT_EQ(ReadHostFile(C("CFG/ZELMOR.CFG")), Lines(Numbered(26), "\r\n"));
  EXPECT_EQ(ReadHostFile(C("CFG/zelmor.cfg")).substr(0, 4), "SF\r\n");
}

TEST_F(ConfigFileTest, FailedWriteLeavesTheOldFile) {
  std::string old = Lines(Numbered(26), "\r\n");
  WriteHostFile(C("CFG/zelmor.cfg"), old);
  Configuration config;
  config.BbsType = "SF";
  for (auto operation :
       {FaultyFileSystem::Operation::kWrite, FaultyFileSystem::Operation::kClose,
        FaultyFileSystem::Operation::kRename}) {
    // FaultyFileSystem wraps the real file system and fails only the chosen operation, with
    // kDosWriteFault.
    FaultyFileSystem faulty(*fs_);
    faulty.Fail(operation, kDosWriteFault);
    EXPECT_NE(WriteEditorConfiguration(faulty, config), kDosOk);
    EXPECT_EQ(ReadHostFile(C("CFG/zelmor.cfg")), old);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"zelmor.cfg"});
  }
}

TEST_F(ConfigFileTest, ReadOnlyFileIsNotReplaced) {
  std::string old = Lines(Numbered(26), "\r\n");
  WriteHostFile(C("CFG/zelmor.cfg"), old);
  ASSERT_EQ(chmod(C("CFG/zelmor.cfg").c_str(), 0444), 0);
  // The read-only mark makes the write fail with access denied, and the old text stays.
  EXPECT_EQ(WriteEditorConfiguration(*fs_, Configuration{}), kDosAccessDenied);
  EXPECT_EQ(ReadHostFile(C("CFG/zelmor.cfg")), old);
}

}  // namespace
}  // namespace zelm
