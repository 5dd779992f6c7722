/*
 * Tests the configuration layout and the reading, parsing and writing in configuration.cc. The
 * layout tests check that Line(n), ConfigLine and the field sizes agree with the table. The file
 * tests write real bytes through a PosixDosFileSystem on a host drive and read them back through
 * the DOS API. The cases cover line ends, lines cut to their field, short and long files, and the
 * end-of-file mark. PortAddressFromBasePort is driven by a table of inputs. The write tests check
 * the exact bytes produced, and FaultyFileSystem shows that a failed write leaves the old file in
 * place.
 */
#include "config/configuration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/testing/faulty_filesystem.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/text_lines.h"

namespace zelm {
namespace {

using Lines = std::array<std::string, kConfigLines>;

// Distinct values, each shorter than its field, so every line is kept whole.
Lines SampleLines() {
  Lines lines;
  for (int n = 0; n < kConfigLines; ++n) {
    lines[n] = "v" + std::to_string(n + 1);
  }
  return lines;
}

std::vector<std::string> SampleVector() {
  Lines lines = SampleLines();
  return std::vector<std::string>(lines.begin(), lines.end());
}

class ConfigurationFileTest : public HostDrivesTest {
 protected:
  std::string DosPath(const std::string& relative) const { return "C:\\" + relative; }

  void WriteHost(const std::string& relative, const std::string& bytes) {
    WriteHostFile(C(relative), bytes);
  }

  std::string ReadHost(const std::string& relative) const {
    return ReadHostFile(C(relative));
  }

  // EXPECT rather than ASSERT, so a failed open or close is reported and the test goes on with
  // whatever was read.
  Configuration ReadFile(const std::string& bytes) {
    WriteHost("zelmor.cfg", bytes);
    FileHandle file = kInvalidHandle;
    EXPECT_EQ(fs_->Open(DosPath("zelmor.cfg"), OpenMode::kReadWrite, &file), kDosOk);
    Configuration config = ReadConfiguration(*fs_, file);
    EXPECT_EQ(fs_->Close(file), kDosOk);
    return config;
  }

  std::vector<std::string> HostNames() const {
    std::vector<std::string> names;
    SearchEntry entry;
    // Hidden and system entries are included, so a leftover file from a write would be listed
    // whatever its attributes.
    for (DosError e = fs_->FindFirst(DosPath("*.*"), kAttrHidden | kAttrSystem, &entry);
         e == kDosOk; e = fs_->FindNext(&entry)) {
      names.push_back(entry.name);
    }
    return names;
  }
};

TEST(ConfigurationLayoutTest, LinesMapOntoTheNamedFieldsInFileOrder) {
  Configuration config;
  // Each field is filled with its own name, so any value that lands in the wrong member shows up
  // by name.
  for (int n = 0; n < kConfigLines; ++n) config.Line(n) = kConfigFields[n].name;
  EXPECT_EQ(config.BbsType, "BbsType");
  EXPECT_EQ(config.BasePort, "BasePort");
  EXPECT_EQ(config.DownloadPath, "DownloadPath");
  EXPECT_EQ(config.ReportFile, "ReportFile");
  EXPECT_EQ(config.MoveOptions, "MoveOptions");
  for (size_t slot = 0; slot < kArchiverSlots; ++slot) {
    std::string number = std::to_string(slot + 1);
    EXPECT_EQ(config.ArchiverSuffix[slot], "ArchiverSuffix" + number);
    EXPECT_EQ(config.ArchiverProgram[slot], "ArchiverProgram" + number);
    EXPECT_EQ(config.ArchiverOptions[slot], "ArchiverOptions" + number);
  }
  const Configuration& read_only = config;
  // The const overload must return the member itself, not a copy; comparing addresses proves that
  // for the last line.
  EXPECT_EQ(&read_only.Line(25), &config.ArchiverOptions[3]);
}

TEST(ConfigurationLayoutTest, ConfigLineFindsEachFieldByName) {
  const std::pair<const char*, int> cases[] = {
      {"BbsType", 0},           {"DownloadPath", 3},     {"ReportFile", 7},
      {"MoveOptions", 13},      {"ArchiverSuffix1", 14}, {"ArchiverProgram2", 18},
      {"ArchiverOptions4", 25},
  };
  for (const auto& [name, line] : cases) EXPECT_EQ(ConfigLine(name), line) << name;
  for (int n = 0; n < kConfigLines; ++n) EXPECT_EQ(ConfigLine(kConfigFields[n].name), n);
  EXPECT_DEATH(ConfigLine("bbstype"), "");  // names are matched exactly
}

TEST(ConfigurationLayoutTest, FieldSizesOfTesterAndEditor) {
  struct Case {
    int line;
    size_t tester, editor;
  };
  const Case cases[] = {
      {0, 5, 5},  {1, 2, 2},    {2, 5, 5},    {3, 31, 31},  {6, 31, 31},  {7, 61, 40},
      {8, 5, 5},  {9, 40, 40},  {10, 28, 28}, {11, 26, 26}, {12, 13, 13}, {13, 26, 26},
      {14, 4, 4}, {15, 28, 28}, {16, 15, 15}, {23, 4, 4},   {24, 28, 28}, {25, 15, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kConfigFields[c.line].name);
    EXPECT_EQ(kConfigFields[c.line].tester_size, c.tester);
    EXPECT_EQ(kConfigFields[c.line].editor_width, c.editor);
  }
}

TEST_F(ConfigurationFileTest, CrLfAndLfFilesReadTheSame) {
  Configuration lf = ReadFile(JoinLines(SampleVector(), "\n"));
  // The same 26 values must come out whether the lines end in LF or CR LF.
  Configuration crlf = ReadFile(JoinLines(SampleVector(), "\r\n"));
  for (int n = 0; n < kConfigLines; ++n) {
    EXPECT_EQ(lf.Line(n), "v" + std::to_string(n + 1));
    EXPECT_EQ(crlf.Line(n), lf.Line(n));
  }
}

TEST_F(ConfigurationFileTest, ValueAsLongAsItsFieldKeepsLaterLinesInStep) {
  std::vector<std::string> lines = SampleVector();
  // 3 + 28 = 31 characters exactly fills the field, and the next read must still start at WorkPath
  // rather than at leftover text.
  lines[ConfigLine("DownloadPath")] =
      "C:\\" + std::string(28, 'D');  // 31 characters, as the editor allows
  Configuration config = ReadFile(JoinLines(lines, "\r\n"));
  EXPECT_EQ(config.DownloadPath, lines[ConfigLine("DownloadPath")]);
  EXPECT_EQ(config.WorkPath, "v5");
  EXPECT_EQ(config.MovePath, "v6");
  EXPECT_EQ(config.ArchiverOptions[3], "v26");
}

TEST_F(ConfigurationFileTest, LongerLineIsCutAndTheNextFieldIsStillRight) {
  std::vector<std::string> lines = SampleVector();
  // The field keeps 31 characters; the 16 after them must be dropped along with the line end, so
  // WorkPath is still "v5".
  lines[ConfigLine("DownloadPath")] = std::string(31, 'A') + "TAIL-OF-THE-LINE";
  // 62 characters against a 61-character field: the last 'X' is dropped.
  lines[ConfigLine("ReportFile")] = std::string(61, 'R') + "X";
  Configuration config = ReadFile(JoinLines(lines, "\n"));
  EXPECT_EQ(config.DownloadPath, std::string(31, 'A'));
  EXPECT_EQ(config.WorkPath, "v5");
  EXPECT_EQ(config.ReportFile, std::string(61, 'R'));
  EXPECT_EQ(config.DateYear, "v9");
}

TEST_F(ConfigurationFileTest, MissingLinesStayEmptyAndExtraLinesAreIgnored) {
  std::vector<std::string> lines = SampleVector();
  lines.resize(10);
  Configuration few = ReadFile(JoinLines(lines, "\r\n"));
  EXPECT_EQ(few.BannerFile, "v10");
  for (int n = 10; n < kConfigLines; ++n) EXPECT_EQ(few.Line(n), "") << "line " << n + 1;

  lines = SampleVector();
  // A 27th line is never read, and the 26th keeps its value.
  lines.push_back("line 27");
  Configuration many = ReadFile(JoinLines(lines, "\n"));
  EXPECT_EQ(many.ArchiverOptions[3], "v26");
}

TEST_F(ConfigurationFileTest, LastLineWithoutLineEndAndEndOfFileMark) {
  std::vector<std::string> lines = SampleVector();
  std::string text = JoinLines(lines, "\r\n");
  text.resize(text.size() - 2);  // no line end after line 26
  EXPECT_EQ(ReadFile(text).ArchiverOptions[3], "v26");
  // 1Ah ends a line as LF does.
  EXPECT_EQ(ReadFile("SF\x1A"
                     "1\n")
                .ComPort,
            "1");
}

TEST(PortAddressTest, HexadecimalDigitsUpToTheFirstOtherCharacter) {
  struct Case {
    const char* text;
    uint16_t address;
  };
  // "3f8h" stops at the lowercase f, giving 3. "10000" wraps to 0 after the mask. "H3F8" stops at
  // once. "3F8 H" ends at the space.
  const Case cases[] = {
      {"3F8H", 0x3F8},   {"2F8H", 0x2F8},  {"3E8H", 0x3E8},  {"2E8H", 0x2E8},
      {"0000", 0},       {"", 0},          {"3f8h", 3},      {"10000", 0},
      {"+2F8", 0x2F8},   {"-3F8H", 0x3F8}, {"3F8 H", 0x3F8}, {"H3F8", 0},
      {"12345", 0x2345}, {"FFFF", 0xFFFF}, {"+-1", 0},       {"ABCDEF", 0xCDEF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortAddressFromBasePort(c.text), c.address) << '"' << c.text << '"';
  }
}

TEST_F(ConfigurationFileTest, WritesExactlyTwentySixCrLfLines) {
  Lines lines = SampleLines();
  // Because BbsType is empty, the expected bytes start with a bare "\r\n".
  lines[ConfigLine("BbsType")] = "";  // an empty value is just its line end
  WriteHost("zelmor.cfg", "old contents\r\n");
  ASSERT_EQ(WriteConfigurationFile(*fs_, DosPath("zelmor.cfg"), lines, "\r\n"), kDosOk);
  std::string expected = "\r\n";
  for (int n = 1; n < kConfigLines; ++n) expected += "v" + std::to_string(n + 1) + "\r\n";
  EXPECT_EQ(ReadHost("zelmor.cfg"), expected);
  // Only zelmor.cfg remains, so the write left no second file in the directory.
  EXPECT_EQ(HostNames(), std::vector<std::string>{"zelmor.cfg"});
  EXPECT_EQ(ReadFile(expected).Line(25), "v26");
}

TEST_F(ConfigurationFileTest, FailedWriteLeavesTheOldFileAsItWas) {
  using Op = FaultyFileSystem::Operation;
  // Each of the four operations of the replacement is failed in turn, with a fresh file and a
  // fresh wrapper for each case.
  const Op failing[] = {Op::kCreate, Op::kWrite, Op::kClose, Op::kRename};
  for (Op op : failing) {
    SCOPED_TRACE(static_cast<int>(op));
    WriteHost("zelmor.cfg", "old contents\r\n");
    FaultyFileSystem faulty(*fs_);
    faulty.Fail(op, kDosAccessDenied);
    EXPECT_EQ(
        WriteConfigurationFile(faulty, DosPath("zelmor.cfg"), SampleLines(), "\r\n"),
        kDosAccessDenied);
    // After any of these failures the old bytes must be intact and no other file may be left
    // behind.
    EXPECT_EQ(ReadHost("zelmor.cfg"), "old contents\r\n");
    EXPECT_EQ(HostNames(), std::vector<std::string>{"zelmor.cfg"});
  }
}

}  // namespace
}  // namespace zelm
