#include "editor/editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/editor_test_support.h"
#include "platform/testing/faulty_filesystem.h"
#include "platform/testing/text_lines.h"

namespace zelm {
namespace {

// Enter after each value: the keys that keep a loaded value as it is.
std::string EnterEach(int count) { return std::string(static_cast<size_t>(count), '\r'); }

// The values of the loaded file, from the test support; most tests write them out as CR LF lines
// before the run.
const std::vector<std::string> kLoaded = LoadedConfiguration();

// The screen just before the field window closes, with kLoaded shown.
const std::string kFinalScreen =
    "                                                                                \n"
    " ╔ZELMOR CFG File══════════════════════════════════════════════════════════════╗\n"
    " ║ v1.10     BBS Type: TRI               Com port: 2    Base port: 2F8H        ║\n"
    " ║                                                                             ║\n"
    " ║ Download Path: C:\\UP                                                        ║\n"
    " ║ Work Path: C:\\WORK                                                          ║\n"
    " ║ Move Path: C:\\GOOD                                                          ║\n"
    " ║ Bad Path:  C:\\BAD                                                           ║\n"
    " ║ File To Create: C:\\UP\\HEY.LOG                              Date: 1990       ║\n"
    " ║ Banner: NONE                                                                ║\n"
    " ║                                                                             ║\n"
    " ║ Scanner: C:\\VIRUS\\SCAN.EXE             Parameters: *.* /NOMEM               ║\n"
    " ║ Move Program: MV                       Parameters: -F                       ║\n"
    " ║                                                                             ║\n"
    " ║ Archive 1: ZIP  Program for Archive 1: UNZIP         Options: -O            ║\n"
    " ║ Archive 2: LZH  Program for Archive 2: LHA           Options: X             ║\n"
    " ║ Archive 3: ARJ  Program for Archive 3: ARJ           Options: X -Y          ║\n"
    " ║ Archive 4: ARC  Program for Archive 4: ARC           Options: X             ║\n"
    " ║                                                                             ║\n"
    " ╚═════════════════════════════════════════════════════════════Ctrl-C To Abort═╝\n"
    "                                                                                \n"
    " ┌─────────────────────────────────────────────────────────────────────────────┐\n"
    " │                                                                             │\n"
    " │                                                                             │\n"
    " └─────────────────────────────────────────────────────────────────────────────┘\n";

// The editor started in C:\CFG, with the directories the values name.
class EditorTest : public EditorHostTest {
 protected:
  void SetUp() override {
    EditorHostTest::SetUp();
    for (const char* dir : {"UP", "WORK", "GOOD", "BAD", "VIRUS", "BIN"}) MakeDir(dir);
    WriteHostFile(C("VIRUS/SCAN.EXE"), "x");
    // Every program the board's configuration needs, the ZIP banner's too.
    for (const char* program : {"MV", "UNZIP", "LHA", "ARJ", "ARC", "PKZIP"}) {
      WriteHostFile(C(std::string("BIN/") + program), "x");
    }
    StartIn("CFG");
  }
  // Every scripted key must be read: a key left over means some field took fewer attempts than the
  // script counted.
  int Run(const std::string& keys) {
    Editor& e = MakeEditor(keys, {"HOME=/root", "PATH=C:\\BIN"});
    int status = RunEditor(e);
    EXPECT_TRUE(keyboard_->AllRead()) << "keys left over after the last field";
    return status;
  }
  std::string ConfigText() { return ReadHostFile(C("CFG/zelmor.cfg")); }
  std::vector<std::string> CfgNames() { return HostNames(C("CFG")); }
};

const char kDone[] = "\r\n\r\nZELMOR CFG File is Done, Thank you !!\r\n\r\n";

// The written file differs from the typed values only where rules change them: BBS type and report
// file are upper-cased, and the base port takes the proposal.
TEST_F(EditorTest, NewFileFromTypedValues) {
  std::string keys;
  for (const std::string& typed : TypedConfiguration()) keys += typed + kEnter;
  EXPECT_EQ(Run(keys), 0);
  std::vector<std::string> written = TypedConfiguration();
  written[ConfigLine("BbsType")] = "SF";
  written[ConfigLine("BasePort")] = "3F8H";
  written[ConfigLine("ReportFile")] = "C:\\UP\\HEY.LOG";
  EXPECT_EQ(ConfigText(), CrLfLines(written));
  EXPECT_EQ(CfgNames(), std::vector<std::string>{"zelmor.cfg"});
  EXPECT_EQ(console_.text, kDone);
}

// All 26 Enters keep every value, so the file comes back byte for byte, and the dump shows each
// value at its column.
TEST_F(EditorTest, LoadedFileIsShownAtTheValueColumnsAndWrittenBack) {
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(kLoaded));
  EXPECT_EQ(Run(EnterEach(26)), 0);
  EXPECT_EQ(ScreenDump(), kFinalScreen);
  EXPECT_EQ(ConfigText(), CrLfLines(kLoaded));
}

TEST_F(EditorTest, FullWidthValueIsWrittenWhole) {
  std::vector<std::string> lines = kLoaded;
  std::string deep = "C:\\" + std::string(28, 'D');
  MakeDir(std::string(28, 'D'));
  lines[ConfigLine("DownloadPath")] = deep;
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(kLoaded));
  // Three Enters pass fields 0 to 2. Five backspaces erase "C:\UP", then the 31-character path is
  // typed. Of the 23 Enters, the first ends field 3 and the other 22 cover fields 4 to 25.
  EXPECT_EQ(Run(kEnter + kEnter + kEnter + std::string(5, '\b') + deep + EnterEach(23)),
            0);
  EXPECT_EQ(ConfigText(), CrLfLines(lines));
}

// The file says com port 1 with base port 2F8H. EditField replaces the base port with the proposal
// before input, so 3F8H is written.
TEST_F(EditorTest, BasePortFollowsTheComPortWhateverTheFileSaid) {
  std::vector<std::string> lines = kLoaded;
  lines[ConfigLine("ComPort")] = "1";
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(lines));
  EXPECT_EQ(Run(EnterEach(26)), 0);
  lines[ConfigLine("BasePort")] = "3F8H";
  EXPECT_EQ(ConfigText(), CrLfLines(lines));
}

TEST_F(EditorTest, ComPortTypedOverTheLoadedOneChangesTheProposal) {
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(kLoaded));
  // Com port 2 becomes 5: no serial echo.
  EXPECT_EQ(Run(kEnter + "\b5" + kEnter + EnterEach(24)), 0);
  std::vector<std::string> lines = kLoaded;
  lines[ConfigLine("ComPort")] = "5";
  // An unknown com port gets the proposal "0000".
  lines[ConfigLine("BasePort")] = "0000";
  EXPECT_EQ(ConfigText(), CrLfLines(lines));
}

TEST_F(EditorTest, WrongDirectoryBringsTheBoxAndTheSameFieldBack) {
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(kLoaded));
  // Download path C:\UP becomes C:\NOPE; the box; an arrow closes it; then
  // C:\NOPE is shortened to C:\ and typed on to C:\GOOD.
  std::string keys =
      EnterEach(3) + "\b\bNOPE" + kEnter + kUp + "\b\b\b\bGOOD" + kEnter + EnterEach(22);
  // Of the 22 closing Enters, one for each field from 4 to 25.
  EXPECT_EQ(Run(keys), 0);
  std::vector<std::string> lines = kLoaded;
  lines[ConfigLine("DownloadPath")] = "C:\\GOOD";
  EXPECT_EQ(ConfigText(), CrLfLines(lines));
  std::string log = ScreenLog();
  // The box shows its text and the rejected path on two lines.
  EXPECT_NE(log.find("NotFoundBox: Can't found \nNotFoundBox: C:\\NOPE\n"),
            std::string::npos)
      << log;
  // The help text is written again for the field that comes back.
  size_t first = log.find("HelpWindow: Path Where ZELMOR Can Found Files To test\n");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(
      log.find("HelpWindow: Path Where ZELMOR Can Found Files To test\n", first + 1),
      std::string::npos)
      << log;
  // Back in the start directory, so the file went where it was looked for.
  EXPECT_EQ(CurrentDosDirectory(3), "\\CFG");
}

TEST_F(EditorTest, ReportFileIsAcceptedAsNoneAfterAFailedAttempt) {
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(kLoaded));
  // C:\UP\HEY.LOG becomes c:\nope\x.log; the box names c:\nope; then none.
  std::string keys = EnterEach(7) + std::string(13, '\b') + "c:\\nope\\x.log" + kEnter +
                     "x" + std::string(13, '\b') + "none" + kEnter + EnterEach(18);
  // The "x" only closes the box: the 13 backspaces then erase exactly the 13 characters of
  // "c:\nope\x.log". The typed "none" is accepted and upper-cased to NONE; 18 Enters finish fields
  // 8 to 25.
  EXPECT_EQ(Run(keys), 0);
  std::vector<std::string> lines = kLoaded;
  lines[ConfigLine("ReportFile")] = "NONE";
  EXPECT_EQ(ConfigText(), CrLfLines(lines));
  EXPECT_NE(ScreenLog().find("NotFoundBox: c:\\nope\n"), std::string::npos)
      << ScreenLog();
}

TEST_F(EditorTest, YearOutsideTheRangeComesBackSilently) {
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(kLoaded));
  // 1990 is erased and 2001 typed and refused; "\b1" makes 2001 again, refused again; "\b0" makes
  // 2000, the upper bound, accepted. 17 Enters finish fields 9 to 25.
  std::string keys = EnterEach(8) + "\b\b\b\b2001" + kEnter + "\b1" + kEnter + "\b0" +
                     kEnter + EnterEach(17);
  EXPECT_EQ(Run(keys), 0);
  std::vector<std::string> lines = kLoaded;
  lines[ConfigLine("DateYear")] = "2000";
  EXPECT_EQ(ConfigText(), CrLfLines(lines));
  // A refused year brings no box: the field just comes back.
  EXPECT_EQ(ScreenLog().find("NotFoundBox"), std::string::npos);
}

TEST_F(EditorTest, ClosingWarningsFollowTheWindows) {
  std::vector<std::string> lines = kLoaded;
  lines[ConfigLine("ScannerProgram")] = "C:\\VIRUS\\NONE.EXE";
  lines[ConfigLine("MoveProgram")] = "";
  lines[ConfigLine("ArchiverProgram1")] =
      "C:\\BIN\\UNZIP";  // exists, but a name with a directory is never in the PATH
  lines[ConfigLine("ArchiverProgram2")] = "";
  lines[ConfigLine("ArchiverProgram3")] = "LONGNAMEOFTWENTY.EXE";
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(lines));
  EXPECT_EQ(Run(EnterEach(26)), 0);
  // The warnings come in order: scanner, move program, archiver programs. The empty move program
  // gives 14 blanks, and the empty second archiver slot gives nothing. The name with a directory
  // is padded to 14, while the 20-character name is not. PKZIP is in C:\BIN and the banner is
  // NONE, so no pkzip line follows.
  EXPECT_EQ(
      console_.text,
      "\r\nWarning : C:\\VIRUS\\NONE.EXE  isn't found, Please correct this ...\r\n"
      "\r\nWarning : " +
          std::string(14, ' ') +
          " isn't in Path, please correct this ..."
          "\r\nWarning : C:\\BIN\\UNZIP   isn't in Path, please correct this ..."
          "\r\nWarning : LONGNAMEOFTWENTY.EXE isn't in Path, please correct this ..." +
          std::string(kDone));
  // All windows are closed before the plain-screen text is written.
  EXPECT_FALSE(screen_->AnyWindowOpen());
}

TEST_F(EditorTest, FileThatCannotBeWrittenIsReportedAndKept) {
  std::vector<std::string> lines = kLoaded;
  WriteHostFile(C("CFG/zelmor.cfg"), CrLfLines(lines));
  ASSERT_EQ(chmod(C("CFG/zelmor.cfg").c_str(), 0444), 0);
  // The run goes through all fields and the write fails on the read-only file: the exit code is
  // kExitNotWritten, the loaded text stays, and the console reports error 5.
  EXPECT_EQ(Run("\bSF" + kEnter + EnterEach(25)), kExitNotWritten);
  EXPECT_EQ(ConfigText(), CrLfLines(kLoaded));
  EXPECT_EQ(console_.text,
            "\r\nWarning : zelmor.cfg  couldn't be written, Dos Error Code 5\r\n" +
                std::string(kDone));
  EXPECT_EQ(CfgNames(), std::vector<std::string>{"zelmor.cfg"});
}

using EditorDeathTest = EditorTest;

TEST_F(EditorDeathTest, CtrlCEndsWith31AndLeavesTheOldFile) {
  std::string old = CrLfLines(kLoaded);
  WriteHostFile(C("CFG/zelmor.cfg"), old);
  // Ctrl-C at the first key, in the middle of typing, after the box appears, and in the last
  // field. Each exits with code 31 and leaves the old file as the only name in C:\CFG.
  for (const std::string& keys :
       {std::string("\x03"), EnterEach(3) + "x" + "\x03",
        EnterEach(3) + "\b\bNOPE" + kEnter + "\x03", EnterEach(25) + "\b\x03"}) {
    EXPECT_EXIT(
        {
          Editor& e = MakeEditor(keys);
          RunEditor(e);
        },
        ::testing::ExitedWithCode(31), "");
    EXPECT_EQ(ConfigText(), old);
    EXPECT_EQ(CfgNames(), std::vector<std::string>{"zelmor.cfg"});
  }
}

}  // namespace
}  // namespace zelm
