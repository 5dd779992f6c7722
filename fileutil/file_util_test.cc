/*
 * Tests the attribute-letter conversions, the error-message format and FileUtil's look-ups. Most
 * FileUtil tests run over LookUpFileSystem, which wraps a real PosixDosFileSystem, answers
 * FindFirst and GetAttributes with a chosen DOS error, and records each name and mask it is given.
 * Death tests check that a failure while ReportErrors is on ends the process with status error
 * number + 160. Handle 1 is first moved onto handle 2 so that the death test can see the message.
 * FileUtilHostTest repeats the look-ups against real files under C:\T, with attributes taken from
 * user.DOSATTRIB.
 */
#include "fileutil/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/testing/fake_output_handles.h"
#include "platform/testing/faulty_filesystem.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

TEST(AttributeMaskTest, LettersInAnyCaseOrderOrRepetition) {
  struct Case {
    const char* letters;
    uint8_t mask;
  };
  // "n" and unknown letters add nothing, so "ddnn" is just the directory bit 0x10. Only the first
  // 8 characters count: in "nnnnnnnd" the d is the eighth and is kept, but in "nnnnnnnnd" it is
  // the ninth, so it is cut off and the mask is 0.
  const Case cases[] = {
      {"dn", 0x10},
      {"DN", 0x10},
      {"nd", 0x10},
      {"ddnn", 0x10},
      {"Dn", 0x10},
      {"xyz", 0},
      {"", 0},
      {"n", 0},
      {"r", 0x01},
      {"h", 0x02},
      {"s", 0x04},
      {"v", 0x08},
      {"a", 0x20},
      {"rhsvda", 0x3F},
      {"ADVSHR", 0x3F},
      {"hs", 0x06},
      // The attribute text holds 8 characters; a ninth is never seen.
      {"nnnnnnnd", 0x10},
      {"nnnnnnnnd", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeMaskFromLetters(c.letters), c.mask) << '"' << c.letters << '"';
  }
}

TEST(AttributeLettersTest, WordToLettersInFixedOrder) {
  struct Case {
    uint16_t word;
    const char* letters;
  };
  // "n" is given only for a word of 0. A nonzero word with no table bit, such as 0x40 or 0x100,
  // gives "". Bits outside the table are dropped, so 0x60 gives "a" and 0x8001 gives "r".
  const Case cases[] = {
      {0x00, "n"},      {0x21, "ra"}, {0x10, "d"}, {0x31, "rda"}, {0x40, ""},
      {0x3F, "rhsvda"}, {0x06, "hs"}, {0x60, "a"}, {0x100, ""},   {0x8001, "r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeLettersFromWord(c.word), c.letters) << std::hex << c.word;
  }
}

TEST(FileErrorMessageTest, OperationNameAndDecimalErrorCutAt120) {
  EXPECT_EQ(FileErrorMessage(kDosPathNotFound, "ReadFirstEntry : ", "*.*"),
            "ReadFirstEntry : *.*. Dos Error Code 3");
  EXPECT_EQ(FileErrorMessage(kDosNoMoreFiles, "Open : ", ""),
            "Open : . Dos Error Code 18");
  std::string long_name(150, 'x');
  std::string message =
      FileErrorMessage(kDosAccessDenied, "ReadFirstEntry : ", long_name);
  // "ReadFirstEntry : " is 17 characters, so the 120-character cut keeps 103 x's and drops the
  // whole ". Dos Error Code" suffix.
  EXPECT_EQ(message, "ReadFirstEntry : " + std::string(120 - 17, 'x'));
}

// Answers the look-ups with a chosen error and records what it was asked.
class LookUpFileSystem : public FaultyFileSystem {
 public:
  explicit LookUpFileSystem(DosFileSystem& inner) : FaultyFileSystem(inner) {}

  // The pattern and mask are recorded before answering, so a test can check what FileUtil passed
  // even when the answer is an error.
  DosError FindFirst(std::string_view pattern, uint8_t mask,
                     SearchEntry* entry) override {
    patterns.emplace_back(pattern);
    masks.push_back(mask);
    if (answer != kDosOk) return answer;
    entry->name = "FOUND.TXT";
    return kDosOk;
  }
  // Paths go into the same patterns list as FindFirst patterns. attribute_word is written even
  // when the answer is an error.
  DosError GetAttributes(std::string_view path, uint16_t* attributes) override {
    patterns.emplace_back(path);
    *attributes = attribute_word;
    return answer;
  }

  DosError answer = kDosOk;
  uint16_t attribute_word = 0;
  std::vector<std::string> patterns;
  std::vector<uint8_t> masks;
};

class FileUtilTest : public testing::Test {
 protected:
  // An empty drive table is enough here because FindFirst and GetAttributes are answered by the
  // wrapper. util_ is built over fs_, so every look-up goes through LookUpFileSystem.
  void SetUp() override {
    std::string error;
    real_ = PosixDosFileSystem::Start(DriveTable::FromEnvironment({}), &error);
    ASSERT_NE(real_, nullptr) << error;
    fs_ = std::make_unique<LookUpFileSystem>(*real_);
    util_ = std::make_unique<FileUtil>(*fs_, handles_);
  }

  std::unique_ptr<PosixDosFileSystem> real_;
  std::unique_ptr<LookUpFileSystem> fs_;
  FakeOutputHandles handles_;
  std::unique_ptr<FileUtil> util_;
};

// The fatal stop writes to handle 1; the death test only sees handle 2.
void WithStdoutOnStderr() { dup2(2, 1); }

TEST_F(FileUtilTest, StartsWithReportErrorsOn) { EXPECT_TRUE(util_->ReportErrors); }

TEST_F(FileUtilTest, FindFirstEntryPassesMaskAndFirst64CharactersOfThePattern) {
  // 3 + 61 + 6 = 70 characters. The 64-character cut keeps "C:\" and all 61 P's and drops every Q.
  std::string pattern = "C:\\" + std::string(61, 'P') + "QQQQQQ";  // 70 characters
  SearchEntry entry;
  EXPECT_TRUE(util_->FindFirstEntry(pattern, "Dn", &entry));
  EXPECT_EQ(entry.name, "FOUND.TXT");
  ASSERT_EQ(fs_->patterns.size(), 1u);
  EXPECT_EQ(fs_->patterns[0], pattern.substr(0, 64));
  EXPECT_EQ(fs_->masks[0], 0x10);
}

TEST_F(FileUtilTest, NothingFoundIsSilentWhateverReportErrorsSays) {
  fs_->answer = kDosNoMoreFiles;
  SearchEntry entry;
  // kDosNoMoreFiles is never reported, so with either setting both calls return quietly.
  for (bool report : {true, false}) {
    util_->ReportErrors = report;
    // A report would end this process and fail the test.
    EXPECT_FALSE(util_->FindFirstEntry("*.ZIP", "n", &entry));
    EXPECT_EQ(util_->GetAttributeLetters("NOTHERE.ZIP"), "");
  }
}

// 180 = kLookUpErrorNumber 20 + 160. The message on handle 1 ends in CR LF.
TEST_F(FileUtilTest, FailedFindFirstEntryStopsWith180WhileReportErrorsIsOn) {
  fs_->answer = kDosPathNotFound;
  SearchEntry entry;
  EXPECT_EXIT(
      {
        WithStdoutOnStderr();
        util_->FindFirstEntry("C:\\NOWHERE\\*.*", "dn", &entry);
      },
      testing::ExitedWithCode(180),
      testing::Eq("ReadFirstEntry : C:\\NOWHERE\\*.*. Dos Error Code 3\r\n"));
}

TEST_F(FileUtilTest, FailedFindFirstEntryReturnsFalseWhileReportErrorsIsOff) {
  fs_->answer = kDosPathNotFound;
  util_->ReportErrors = false;
  SearchEntry entry;
  EXPECT_FALSE(util_->FindFirstEntry("C:\\NOWHERE\\*.*", "dn", &entry));
}

TEST_F(FileUtilTest, GetAttributeLettersOfTheFirst64Characters) {
  fs_->attribute_word = 0x21;
  std::string name(70, 'N');
  EXPECT_EQ(util_->GetAttributeLetters(name), "ra");
  ASSERT_EQ(fs_->patterns.size(), 1u);
  EXPECT_EQ(fs_->patterns[0], name.substr(0, 64));
}

// GetAttributeLetters reports with the same number and "ReadFirstEntry : " text as FindFirstEntry.
// Here error code 2 gives exit status 180 as well.
TEST_F(FileUtilTest, FailedGetAttributeLetters) {
  fs_->answer = kDosFileNotFound;
  util_->ReportErrors = false;
  EXPECT_EQ(util_->GetAttributeLetters("GONE.TXT"), "");
  util_->ReportErrors = true;
  EXPECT_EXIT(
      {
        WithStdoutOnStderr();
        util_->GetAttributeLetters("GONE.TXT");
      },
      testing::ExitedWithCode(180),
      testing::Eq("ReadFirstEntry : GONE.TXT. Dos Error Code 2\r\n"));
}

// The death test expects "Op : " (5 characters) plus 75 x's, 80 characters in all. That is shorter
// than FileErrorMessage's 120-character cut, so the shorter text is what the stop writes. Error
// number 5 gives status 165.
TEST_F(FileUtilTest, ReportFileErrorShowsTheFirst80Characters) {
  std::string name(100, 'x');
  EXPECT_EXIT(
      {
        WithStdoutOnStderr();
        util_->ReportFileError(5, kDosWriteFault, "Op : ", name);
      },
      testing::ExitedWithCode(165), testing::Eq("Op : " + std::string(75, 'x') + "\r\n"));
  // With ReportErrors off the same call returns, and the test goes on.
  util_->ReportErrors = false;
  util_->ReportFileError(5, kDosWriteFault, "Op : ", name);  // returns
}

// hidden() is true between Hide and Restore. Two full pairs leave each count at 2.
TEST_F(FileUtilTest, HideAndRestoreGoThroughTheOutputHandles) {
  util_->HideChildOutput();
  EXPECT_TRUE(handles_.hidden());
  util_->RestoreChildOutput();
  util_->HideChildOutput();
  util_->RestoreChildOutput();
  EXPECT_FALSE(handles_.hidden());
  EXPECT_EQ(handles_.hide_count(), 2);
  EXPECT_EQ(handles_.restore_count(), 2);
  EXPECT_FALSE(handles_.misused());
}

// Look-ups on the host: attributes come from the host and user.DOSATTRIB.
// The files lie in C:\T, below the root, where searches also give "." and "..".
class FileUtilHostTest : public HostDrivesTest {
 protected:
  void SetUp() override {
    HostDrivesTest::SetUp();
    // Stops here if the base set-up already failed, so no files are made on drives that were never
    // set up.
    if (HasFatalFailure()) return;
    MakeHostDirectory(C("T"));
    MakeHostDirectory(C("T/sub"));
    MakeFile("plain.txt", "");
    // Attribute words: 0x22 is hidden and archive, 0x24 is system and archive, 0x21 is read-only
    // and archive.
    MakeFile("hidden.txt", "0x22");
    MakeFile("system.txt", "0x24");
    MakeFile("readonly.txt", "0x21");
  }

  // `dos_attributes` "" leaves user.DOSATTRIB unset.
  void MakeFile(const std::string& name, const std::string& dos_attributes) {
    WriteHostFile(C("T/" + name), "x");
    if (dos_attributes.empty()) return;
    ASSERT_TRUE(SetDosAttrib(C("T/" + name), dos_attributes))
        << "the file system under /tmp keeps no user extended attributes";
  }

  std::string DosPath(const std::string& relative) const { return "C:\\T\\" + relative; }

  FakeOutputHandles handles_;
};

// "dn" gives mask 0x10. Entries with the hidden or system bit are left out, while read-only and
// plain files and directories are found. The names are sorted because the host gives no fixed
// order.
TEST_F(FileUtilHostTest, DnFindsDirectoriesAndPlainFilesButNotHiddenOrSystemOnes) {
  FileUtil util(*fs_, handles_);
  SearchEntry entry;
  std::vector<std::string> names;
  ASSERT_TRUE(util.FindFirstEntry(DosPath("*.*"), "dn", &entry));
  do {
    names.push_back(entry.name);
  } while (fs_->FindNext(&entry) == kDosOk);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{".", "..", "plain.txt", "readonly.txt", "sub"}));
}

// A miss on the host is kDosNoMoreFiles, so it returns false without stopping, even though
// ReportErrors starts on.
TEST_F(FileUtilHostTest, NoMatchOnTheHostIsSilent) {
  FileUtil util(*fs_, handles_);
  SearchEntry entry;
  EXPECT_FALSE(util.FindFirstEntry(DosPath("*.ZIP"), "n", &entry));
}

// A file without user.DOSATTRIB reads as "a", and the directory reads as "d" alone.
TEST_F(FileUtilHostTest, AttributeLettersOfHostEntries) {
  FileUtil util(*fs_, handles_);
  EXPECT_EQ(util.GetAttributeLetters(DosPath("plain.txt")), "a");
  EXPECT_EQ(util.GetAttributeLetters(DosPath("hidden.txt")), "ha");
  EXPECT_EQ(util.GetAttributeLetters(DosPath("readonly.txt")), "ra");
  EXPECT_EQ(util.GetAttributeLetters(DosPath("sub")), "d");
}

}  // namespace
}  // namespace zelm
