/*
 * Tests RunConverter on real host files reached through the DOS file system, covering line counts,
 * line ends, the first-line layout check, repeated runs, file-name spellings, every failing step
 * and the built zelmup program run as a child process. ConverterTest writes the old file into the
 * root of C:, runs the converter and compares the whole console transcript and the directory
 * listing, so leftover temporary or set-aside files are caught too. Failures are injected by
 * wrapping fs_ in FaultyFileSystem, or in RenameFailingOnce when only one Rename call may fail.
 * Each failure case checks the final message and status and that the old file survives byte for
 * byte.
 */
#include "converter/converter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/testing/child_process.h"
#include "platform/testing/faulty_filesystem.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/host_files.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/text_lines.h"

namespace zelm {
namespace {

using Op = FaultyFileSystem::Operation;

// Must match WriteHeader byte for byte, the two high bytes included, since the console receives
// raw bytes.
const std::string kHeader =
    "\r\n\r\nZELMUP - ZELMOR configuration converter\r\nVersion - v1.00\r\n"
    "Convert ZELMOR.CFG File From 1.08 \xC4\xC4> 1.10\r\n\r\n";
const std::string kSearching = "Searching Config file .....    ";
const std::string kOpening = "Found ....   Opening .....   ";
// The progress marks have no line ends between them, so on success they run together on one line.
const std::string kSuccess = kHeader + kSearching + kOpening +
                             "Ok .... !\r\n\r\nNow I convert it .....  \r\n\r\n"
                             "0 % ... 50 % ... 100 % ...    Done  !!!\r\n\r\n"
                             "Don't forget to Run ZELMSET.EXE in order to configure The "
                             "New File ...\r\n\r\n";

// The lines of a 1.08 file: the com port "1" (a 1.08 file begins with a
// number), then "old2", "old3", ...
std::vector<std::string> OldLines(int count) {
  std::vector<std::string> lines;
  // The first line is a number so that IsComPortNumber accepts the file; OldLines(3) is {"1",
  // "old2", "old3"}.
  for (int n = 1; n <= count; ++n)
    lines.push_back(n == 1 ? "1" : "old" + std::to_string(n));
  return lines;
}

// The line of a field in layout 1.08, which lacks the BbsType line in front.
int OldLine(std::string_view name) { return ConfigLine(name) - 1; }

// The expected 1.10 file: an empty line, then the old lines 1 to 25 (missing
// ones empty), every line ended by LF.
std::string NewFile(std::vector<std::string> old_lines) {
  // Pads with empty lines or drops extras, as ReadOldLines reads exactly 25 lines; 20 lines become
  // 20 plus 5 empty ones, then the empty BbsType goes in front for 26.
  old_lines.resize(25);
  old_lines.insert(old_lines.begin(), "");
  // Every line, the last included, ends with LF, which is why each converted file holds exactly 26
  // LFs.
  return JoinLines(old_lines, "\n");
}

// The converter works in the current directory: the root of C:.
class ConverterTest : public HostDrivesTest {
 protected:
  void WriteHost(const std::string& name, const std::string& bytes) {
    WriteHostFile(C(name), bytes);
  }
  std::string ReadHost(const std::string& name) const { return ReadHostFile(C(name)); }
  std::vector<std::string> HostNames() const { return zelm::HostNames(C("")); }

  // Converts `old_file` (stored as `name`) and returns the new zelmor.cfg.
  std::string Convert(const std::string& old_file,
                      const std::string& name = "zelmor.cfg") {
    WriteHost(name, old_file);
    RecordingConsole console;
    // Besides status and transcript, the listing below proves that neither the temporary file nor
    // a set-aside old file was left behind.
    EXPECT_EQ(RunConverter(*fs_, console), 0);
    EXPECT_EQ(console.text, kSuccess);
    EXPECT_EQ(HostNames(), std::vector<std::string>{"zelmor.cfg"});
    return ReadHost("zelmor.cfg");
  }
};

TEST_F(ConverterTest, LfAndCrLfFilesGiveTheSameNewFile) {
  std::string expected = NewFile(OldLines(25));
  EXPECT_EQ(expected.substr(0, 8), "\n1\nold2\n");
  EXPECT_EQ(Convert(JoinLines(OldLines(25), "\n")), expected);
  // The new file is the same either way, so the CR of a CR LF line end never becomes part of a
  // value.
  EXPECT_EQ(Convert(JoinLines(OldLines(25), "\r\n")), expected);
}

TEST_F(ConverterTest, LineCountsOfTheOldFile) {
  struct Case {
    const char* what;
    std::string old_file;
    std::string new_file;
  };
  // Short files give empty trailing fields, long ones lose lines past 25, and both a missing final
  // line end and 1Ah end the last line read.
  const Case cases[] = {
      {"20 lines: the last six new lines are empty", JoinLines(OldLines(20), "\r\n"),
       NewFile(OldLines(20))},
      {"30 lines: lines 26 to 30 are dropped", JoinLines(OldLines(30), "\n"),
       NewFile(OldLines(25))},
      {"no line end after the last line", "1\nold2", NewFile({"1", "old2"})},
      {"only the com port", "3", NewFile({"3"})},
      {"1Ah ends a line",
       "1\x1A"
       "old2\n",
       NewFile({"1", "old2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string converted = Convert(c.old_file);
    EXPECT_EQ(converted, c.new_file);
    // The converter writes all 26 fields with one LF each, whatever the old file held.
    EXPECT_EQ(std::count(converted.begin(), converted.end(), '\n'), 26);
  }
}

// A 1.08 file begins with the com port, a number; a converted file begins
// with the BBS type or an empty line. Converting one of those again would
// shift every value once more and lose the last line.
TEST_F(ConverterTest, FirstLineChoosesBetweenConvertingAndRefusing) {
  struct Case {
    std::string first_line;
    bool converted;
  };
  // Only blanks and tabs around the digits are trimmed: " 2 " trims to "2" and converts, "  " has
  // no non-blank and is refused, "1 2" keeps its inner blank and is refused, and signs or letters
  // refuse too.
  const Case cases[] = {
      {"1", true},   {"0", true},     {"12", true},   {" 2 ", true},   {"\t4", true},
      {"SF", false}, {"DOOR", false}, {"", false},    {"  ", false},   {"1a", false},
      {"-1", false}, {"+1", false},   {"1 2", false}, {"COM1", false}, {"3F8H", false},
  };
  const std::string refusal = kHeader + kSearching + kOpening +
                              "Ok .... !\r\nNot a 1.08 config file : its first line "
                              "is not a com port number\r\nNothing changed: a 1.10 "
                              "file (first line the BBS type, or empty) needs no "
                              "conversion.\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE("first line \"" + c.first_line + "\"");
    std::vector<std::string> lines = OldLines(25);
    lines[0] = c.first_line;
    const std::string old_file = JoinLines(lines, "\r\n");
    WriteHost("zelmor.cfg", old_file);
    RecordingConsole console;
    const int status = RunConverter(*fs_, console);
    if (c.converted) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(console.text, kSuccess);
      EXPECT_EQ(ReadHost("zelmor.cfg"), NewFile(lines));
    } else {
      EXPECT_EQ(status, kConverterNotOldLayout);
      EXPECT_EQ(console.text, refusal);
      EXPECT_EQ(ReadHost("zelmor.cfg"), old_file);
    }
    // Either way no temporary file may remain beside the configuration.
    EXPECT_EQ(HostNames(), std::vector<std::string>{"zelmor.cfg"});
  }
}

TEST_F(ConverterTest, SecondRunLeavesTheConvertedFileAsItIs) {
  const std::string converted = Convert(JoinLines(OldLines(25), "\r\n"));
  RecordingConsole console;
  // The converted file starts with the empty BbsType line, so a second run is refused and the file
  // kept.
  EXPECT_EQ(RunConverter(*fs_, console), kConverterNotOldLayout);
  EXPECT_EQ(ReadHost("zelmor.cfg"), converted);
  // An empty file has no com port either.
  WriteHost("zelmor.cfg", "");
  // An empty file's first line is empty too, so it is refused rather than converted into 26 empty
  // lines.
  EXPECT_EQ(RunConverter(*fs_, console), kConverterNotOldLayout);
  EXPECT_EQ(ReadHost("zelmor.cfg"), "");
}

TEST_F(ConverterTest, LongLinesAreCopiedWhole) {
  std::vector<std::string> lines = OldLines(25);
  // Prefix of 3 characters plus 47 gives 50; ReadOldLines reads with no length limit, so neither
  // line is cut.
  lines[OldLine("DownloadPath")] = "C:\\" + std::string(47, 'D');  // 50 characters
  lines[OldLine("ScannerProgram")] =
      "C:\\SCAN\\" + std::string(52, 'S');  // 60 characters
  EXPECT_EQ(Convert(JoinLines(lines, "\r\n")), NewFile(lines));
}

TEST_F(ConverterTest, OldFileSpeltInCapitalsBecomesOneLowerCaseFile) {
  // PutInPlace moves the capital file aside, renames the new one to zelmor.cfg and erases the
  // set-aside copy, leaving the one lower-case name that Convert checks.
  EXPECT_EQ(Convert(JoinLines(OldLines(25), "\r\n"), "ZELMOR.CFG"),
            NewFile(OldLines(25)));
}

// Two spellings of the name are two files on the host: converting one would
// put the result over the other, so nothing is touched.
TEST_F(ConverterTest, TwoSpellingsOfTheConfigurationAreRefused) {
  // Each list is in byte order, the order Spellings reports: "ZELMOR.CFG" before "Zelmor.Cfg"
  // because 'E' sorts before 'e', and both before "zelmor.cfg".
  const std::vector<std::vector<std::string>> cases = {
      {"ZELMOR.CFG", "zelmor.cfg"},
      {"ZELMOR.CFG", "Zelmor.cfg"},
      {"Zelmor.Cfg", "zelmor.cfg"},
      {"ZELMOR.CFG", "Zelmor.Cfg", "zelmor.cfg"},
  };
  for (const std::vector<std::string>& names : cases) {
    for (const std::string& name : names) WriteHost(name, name + "\n");
    RecordingConsole console;
    EXPECT_EQ(RunConverter(*fs_, console), kConverterTwoConfigurations);
    std::string listed;
    for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
    EXPECT_EQ(console.text,
              kHeader + kSearching + "More than one config file : " + listed +
                  "\r\nNothing changed: keep one of them and " + "run ZELMUP again.\r\n");
    EXPECT_EQ(HostNames(), names);
    for (const std::string& name : names) {
      EXPECT_EQ(ReadHost(name), name + "\n");
      // Removing every spelling lets the next case start with only its own files.
      std::filesystem::remove(C(name));
    }
  }
}

TEST_F(ConverterTest, WithoutAConfigurationNothingIsCreated) {
  // An unrelated directory must not be taken for the configuration.
  ASSERT_EQ(fs_->MakeDirectory("OTHER"), kDosOk);
  for (bool with_directory : {false, true}) {
    // A directory of that name is no configuration either.
    if (with_directory) {
      // This directory answers to the name, but PlainFileExists rejects directories, so the result
      // stays "Not Found".
      ASSERT_EQ(fs_->MakeDirectory("Zelmor.Cfg"), kDosOk);
    }
    RecordingConsole console;
    EXPECT_EQ(RunConverter(*fs_, console), 0);
    EXPECT_EQ(console.text, kHeader + kSearching + "Not Found ....");
  }
  // Nothing was created: only the two directories made here exist.
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"OTHER", "Zelmor.Cfg"}));
}

struct FailureCase {
  const char* what;
  const char* old_name;
  Op operation;
  // How many calls of the operation succeed before the failure; with fail_once it is instead the
  // 0-based index of the one Rename call that fails.
  int succeed_first;
  DosError error;
  std::string message;
  int status;
  bool fail_once = false;  // only the chosen call fails; later ones work
};

// Fails just one call of Rename, so that what the converter does after a
// failure (moving the old file back) can be seen to work.
class RenameFailingOnce : public FaultyFileSystem {
 public:
  RenameFailingOnce(DosFileSystem& inner, int failing_call, DosError error)
      : FaultyFileSystem(inner), failing_call_(failing_call), error_(error) {}
  DosError Rename(std::string_view from, std::string_view to) override {
    // calls_ counts every Rename, the restoring one included: with failing_call_ 1, moving aside
    // works, renaming the new file fails and moving the old file back works again.
    if (calls_++ == failing_call_) return error_;
    return FaultyFileSystem::Rename(from, to);
  }

 private:
  int failing_call_;
  DosError error_;
  int calls_ = 0;
};

class ConverterFailureTest : public ConverterTest,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(ConverterFailureTest, OldFileIsLeftAsItWas) {
  const FailureCase& c = GetParam();
  std::string old_file = JoinLines(OldLines(25), "\r\n");
  WriteHost(c.old_name, old_file);
  // -1 never matches a call count, so without fail_once every Rename goes on to FaultyFileSystem
  // and its Fail setting.
  RenameFailingOnce faulty(*fs_, c.fail_once ? c.succeed_first : -1, c.error);
  if (!c.fail_once) faulty.Fail(c.operation, c.error, c.succeed_first);
  RecordingConsole console;
  EXPECT_EQ(RunConverter(faulty, console), c.status);
  // Checked first so that the size subtraction below cannot wrap round and make substr throw.
  ASSERT_GE(console.text.size(), c.message.size() + 2);
  EXPECT_EQ(console.text.substr(console.text.size() - c.message.size() - 2),
            c.message + "\r\n");
  EXPECT_TRUE(console.text.starts_with(kHeader + kSearching + kOpening));
  // No failing step may get as far as the completion mark.
  EXPECT_EQ(console.text.find("100 %"), std::string::npos);
  EXPECT_EQ(HostNames(), std::vector<std::string>{c.old_name});
  // Whatever step failed, the old file keeps its own spelling and its bytes, and no other file is
  // left.
  EXPECT_EQ(ReadHost(c.old_name), old_file);
}

// A read failure has no row of its own and is reported as Open with the open status; the first
// Close is the old file's, so letting one Close through fails the new file's; 20 writes let
// through put the failure past the 14 lines of the first half.
INSTANTIATE_TEST_SUITE_P(
    EveryFailingStep, ConverterFailureTest,
    testing::Values(
        FailureCase{"open", "zelmor.cfg", Op::kOpen, 0, kDosAccessDenied,
                    "Open : ZELMOR.CFG. Dos Error Code 5", 162},
        FailureCase{"read", "zelmor.cfg", Op::kReadLine, 3, kDosWriteFault,
                    "Open : ZELMOR.CFG. Dos Error Code 29", 162},
        FailureCase{"closing the old file", "zelmor.cfg", Op::kClose, 0,
                    kDosInvalidHandle, "Close : . Dos Error Code 6", 160},
        FailureCase{"create", "zelmor.cfg", Op::kCreate, 0, kDosAccessDenied,
                    "Create : zelmor.cfg. Dos Error Code 5", 165},
        FailureCase{"first write", "zelmor.cfg", Op::kWrite, 0, kDosWriteFault,
                    "WrBin : . Dos Error Code 29", 166},
        FailureCase{"write after the half", "zelmor.cfg", Op::kWrite, 20, kDosWriteFault,
                    "WrBin : . Dos Error Code 29", 166},
        FailureCase{"closing the new file", "zelmor.cfg", Op::kClose, 1, kDosWriteFault,
                    "Close : . Dos Error Code 29", 160},
        FailureCase{"rename over", "zelmor.cfg", Op::kRename, 0, kDosAccessDenied,
                    "Erase : zelmor.cfg. Dos Error Code 5", 174},
        FailureCase{"moving the capital file aside", "ZELMOR.CFG", Op::kRename, 0,
                    kDosAccessDenied, "Erase : zelmor.cfg. Dos Error Code 5", 174},
        FailureCase{"renaming the new file in place", "ZELMOR.CFG", Op::kRename, 1,
                    kDosAccessDenied, "Erase : zelmor.cfg. Dos Error Code 5", 174, true}),
    [](const testing::TestParamInfo<FailureCase>& param_info) {
      // Test names may hold only letters, digits and underscores, so the rest is dropped: "closing
      // the old file" becomes "closingtheoldfile".
      std::string name;
      for (const char* p = param_info.param.what; *p != '\0'; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

TEST_F(ConverterTest, FailedEraseOfTheSetAsideFileKeepsBothContents) {
  std::string old_file = JoinLines(OldLines(25), "\n");
  WriteHost("ZELMOR.CFG", old_file);
  FaultyFileSystem faulty(*fs_);
  // The only Erase on the success path is of the set-aside file, reached once the new file is
  // already in place.
  faulty.Fail(Op::kErase, kDosAccessDenied);
  RecordingConsole console;
  EXPECT_EQ(RunConverter(faulty, console), 174);
  EXPECT_TRUE(console.text.ends_with("Erase : zelmor.cfg. Dos Error Code 5\r\n"));
  // No zelmor.cfg.old existed, so UnusedName chose that name without a number.
  EXPECT_EQ(HostNames(), (std::vector<std::string>{"zelmor.cfg", "zelmor.cfg.old"}));
  EXPECT_EQ(ReadHost("zelmor.cfg"), NewFile(OldLines(25)));
  EXPECT_EQ(ReadHost("zelmor.cfg.old"), old_file);
}

// With both stems taken, UnusedName moves on to numbered names such as zelmor.cfg.new1; those are
// renamed or erased, so only the sysop's files remain beside the result.
TEST_F(ConverterTest, TemporaryNamesNeverTakeTheSysopsFiles) {
  WriteHost("zelmor.cfg.new", "mine\n");
  WriteHost("zelmor.cfg.old", "mine too\n");
  WriteHost("ZELMOR.CFG", "2\n");
  RecordingConsole console;
  EXPECT_EQ(RunConverter(*fs_, console), 0);
  EXPECT_EQ(HostNames(),
            (std::vector<std::string>{"zelmor.cfg", "zelmor.cfg.new", "zelmor.cfg.old"}));
  EXPECT_EQ(ReadHost("zelmor.cfg"), NewFile({"2"}));
  EXPECT_EQ(ReadHost("zelmor.cfg.new"), "mine\n");
  EXPECT_EQ(ReadHost("zelmor.cfg.old"), "mine too\n");
}

// Runs the built program in `directory` with no ZELM_DRIVE_C (C: is the host
// root) and raw code-page-437 bytes on its standard output.
ProgramRun RunZelmup(const std::string& directory) {
  return RunProgram({std::string(ZELM_BINARY_DIR) + "/converter/zelmup"},
                    EnvironmentWith({"LC_ALL=C"}, {"ZELM_DRIVE_C", "LC_ALL"}), directory);
}

TEST(ZelmupProgramTest, ConvertsInItsWorkingDirectory) {
  ASSERT_TRUE(
      std::filesystem::exists(std::string(ZELM_BINARY_DIR) + "/converter/zelmup"));
  TempDir dir;
  ProgramRun run = RunZelmup(dir.path());
  EXPECT_EQ(run.status, 0);
  // With no configuration the program creates nothing in its directory.
  EXPECT_EQ(run.output, kHeader + kSearching + "Not Found ....");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  WriteHostFile(dir.Join("ZELMOR.CFG"), JoinLines(OldLines(25), "\r\n"));
  run = RunZelmup(dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kSuccess);
  EXPECT_EQ(ReadHostFile(dir.Join("zelmor.cfg")), NewFile(OldLines(25)));
  // The capital file is gone: the conversion leaves only the lower-case name.
  EXPECT_FALSE(std::filesystem::exists(dir.Join("ZELMOR.CFG")));

  // Run again, on what it has just written: refused, the file kept.
  run = RunZelmup(dir.path());
  EXPECT_EQ(run.status, kConverterNotOldLayout);
  EXPECT_NE(run.output.find("Not a 1.08 config file"), std::string::npos) << run.output;
  EXPECT_EQ(ReadHostFile(dir.Join("zelmor.cfg")), NewFile(OldLines(25)));
}

TEST(ZelmupProgramTest, RefusesAFileOfTheNewLayoutAsZelmsetWritesIt) {
  TempDir dir;
  std::vector<std::string> lines = OldLines(26);
  // BbsType is the first line in layout 1.10; the word "SF" there is no com port number, so the
  // file must be refused and kept byte for byte.
  lines[static_cast<size_t>(ConfigLine("BbsType"))] = "SF";
  const std::string layout_110 = JoinLines(lines, "\r\n");
  WriteHostFile(dir.Join("zelmor.cfg"), layout_110);
  const ProgramRun run = RunZelmup(dir.path());
  EXPECT_EQ(run.status, kConverterNotOldLayout);
  EXPECT_EQ(run.output.find("Now I convert it"), std::string::npos) << run.output;
  EXPECT_EQ(ReadHostFile(dir.Join("zelmor.cfg")), layout_110);
  EXPECT_EQ(HostNames(dir.path()), std::vector<std::string>{"zelmor.cfg"});
}

}  // namespace
}  // namespace zelm
