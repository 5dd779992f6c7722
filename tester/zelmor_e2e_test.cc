// The built zelmor, run as a BBS would run it, in a temporary tree with
// mapped drives, the caller's line in a file and the screen's log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/option_words.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
#include "platform/testing/host_programs.h"
#include "platform/testing/temp_dir.h"
#include "tester/display.h"
#include "tester/tester_core_test_support.h"
#include "tester/work_guard.h"

namespace zelm {
namespace {

const std::string kZelmor = std::string(ZELM_BINARY_DIR) + "/tester/zelmor";
const std::string kVersion =
    "v1.00 \xE1"
    "eta 4";
const std::string kVersionUtf8 =
    "v1.00 \xC3\x9F"
    "eta 4";
const std::string kArrow = " \xC4\xC4> ";
const std::string kUsage =
    "\n\nPlease verify the Path, Zelmor.cfg must be found ...\n\n"
    "Syntax is:     - ZELMxxxx [path name] <file1> <filex>\n" +
    std::string(10, '\xC4') + "\n\n\n";

struct Outcome {
  int status = -1;  // exit status, -1 when not a normal exit
  std::string out;  // standard output
  std::string err;
};

// Runs `argv` in `directory` with exactly `environment`; standard input is
// /dev/null, standard output and error go to files beside `error_file`.
Outcome Spawn(const std::vector<std::string>& argv,
              const std::vector<std::string>& environment, const std::string& directory,
              const std::string& error_file) {
  ProgramStart start;
  start.argv = argv;
  start.environment = environment;
  start.directory = directory;
  start.output = error_file + ".out";
  start.error = error_file;
  Outcome outcome;
  outcome.status = RunProgramToEnd(start);
  outcome.out = ReadHostFile(start.output);
  outcome.err = ReadHostFile(error_file);
  return outcome;
}

class ZelmorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    caller_target_ = CallerFile();
    for (const char* dir :
         {"c", "d", "c/BBS", "c/HERE", "c/BIN", "d/UP", "d/WORK", "d/GOOD", "d/BAD"}) {
      ASSERT_EQ(mkdir(temp_.Join(dir).c_str(), 0755), 0) << dir;
    }
    cfg_.Set("BbsType", "SF").Set("ComPort", "1").Set("BasePort", "3F8H");
    cfg_.Set("ReportFile", "NONE").Set("BannerFile", "NONE");
    // Good uploads stay in the download directory, so a test may run again.
    cfg_.Set("DownloadPath", "D:\\UP")
        .Set("WorkPath", "D:\\WORK")
        .Set("MovePath", "D:\\UP")
        .Set("BadPath", "D:\\BAD");
    cfg_.Set("ScannerProgram", "C:\\BIN\\scan").Set("MoveProgram", "nomover");
    // Slot 1 takes names without a dot that begin with REA.
    cfg_.Set("ArchiverSuffix1", "REA")
        .Set("ArchiverProgram1", "C:\\BIN\\rea")
        .Set("ArchiverOptions1", "-x");
    Script("scan", "exit 0");
    // It unpacks one file: an extraction that leaves nothing fails.
    Script("rea", "echo \"$@\" >> " + temp_.Join("rea.args") + "\necho r > README.TXT");
  }

  std::string C(const std::string& relative) const { return temp_.Join("c/" + relative); }
  std::string D(const std::string& relative) const { return temp_.Join("d/" + relative); }

  // An executable shell script C:\BIN\<name>.
  void Script(const std::string& name, const std::string& body) {
    WriteHostFile(C("BIN/" + name), "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(chmod(C("BIN/" + name).c_str(), 0755), 0);
  }

  // zelmor with `arguments`, started in C:\HERE at 5 March 1993, 9:05.
  Outcome Run(const std::vector<std::string>& arguments, bool write_config = true) {
    if (write_config) WriteHostFile(C("BBS/zelmor.cfg"), cfg_.Text("\r\n"));
    std::vector<std::string> argv = {FindHostProgram("faketime"), "1993-03-05 09:05:00",
                                     kZelmor};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",
        "LC_ALL=C",
        "ZELM_DRIVE_C=" + temp_.Join("c"),
        "ZELM_DRIVE_D=" + temp_.Join("d"),
        "ZELM_PORT_3F8=" + caller_target_,
        "ZELM_SCREEN_LOG=" + ScreenLog(),
        "ZELM_SCREEN_DUMP=" + temp_.Join("screen.dump"),
        // libfaketime is preloaded ahead of the sanitizer runtime.
        "ASAN_OPTIONS=verify_asan_link_order=0",
        // The scripts note their words beside the board, and libfaketime
        // keeps its state in /dev/shm: the children run unconfined here.
        "ZELM_CONFINE=off",
    };
    return Spawn(argv, environment, C("HERE"), temp_.Join("stderr.txt"));
  }

  // A log as the run wrote it, less the line saying that its children ran
  // unconfined (as these runs ask, see Run).
  static std::string LogText(const std::string& path) {
    std::string text = ReadHostFile(path);
    const std::string note = "CHILDREN NOT CONFINED : ZELM_CONFINE=off\r\n";
    for (size_t at; (at = text.find(note)) != std::string::npos;) {
      const size_t head = text.rfind("\r\n", at);
      const size_t start = head == std::string::npos ? 0 : head + 2;
      text.erase(start, at + note.size() - start);
    }
    return text;
  }

  std::string CallerFile() const { return temp_.Join("caller.bin"); }
  std::string caller_target_;  // ZELM_PORT_3F8; CallerFile() unless a test says otherwise
  std::string ScreenLog() const { return temp_.Join("screen.log"); }
  std::vector<std::string> Window(const std::string& name) {
    return WindowLines(ReadLines(ScreenLog()), name);
  }
  std::string Head() const { return "3/5/1993 - 9:05" + kArrow; }
  // Tests may run as root; zelmor then says so in its log before the first
  // upload of a run.
  std::string RootLine(const std::string& caller = "") const {
    if (geteuid() != 0) return "";
    return Head() +
           "RUNNING AS ROOT : files it writes (stamped archives, log, report) belong to "
           "root; run it as the BBS user < " +
           caller + "\r\n";
  }

  TempDir temp_;
  ConfigLines cfg_;
};

const std::string kHeaderToCaller =
    "\r\n\r\n" + std::string(TitleLine) + "\r\nVersion - " + kVersion + "\r\n\r\n";
const std::string kSomeTest = "Some test will be applied to the upload(s)";
const std::string kDoneToCaller = "\r\nZELMOR is done ...\r\n\r\n";

TEST_F(ZelmorTest, UsageStopWhenTheConfigurationCannotBeFound) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                    {"C:\\BBS"},
                                                    {"C:\\BBS\\"},
                                                    {"C:"},
                                                    {"C:\\BBS", "*.ZIP"}}) {
    Outcome outcome = Run(arguments, false);
    // The DOS text, and the reason on standard error: a BBS must be able to
    // tell that nothing was tested.
    EXPECT_EQ(outcome.status, kExitUsage);
    EXPECT_EQ(outcome.out, kUsage);
    EXPECT_TRUE(outcome.err.starts_with("zelmor: cannot open the configuration "))
        << outcome.err;
    EXPECT_NE(outcome.err.find("zelmor.cfg (" + temp_.Join("c/")), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(": no such file\n"), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(HostExists(CallerFile()));
  EXPECT_FALSE(HostExists(ScreenLog()));
  EXPECT_FALSE(HostExists(C("BBS/zelmor.log")));
  EXPECT_FALSE(HostExists(C("HERE/zelmor.log")));
}

TEST_F(ZelmorTest, UsageStopSaysWhy) {
  WriteHostFile(C("BBS/zelmor.cfg"), cfg_.Text("\r\n"));
  struct Case {
    std::vector<std::string> arguments;
    std::string why;  // a part of standard error
  };
  const Case cases[] = {
      // A host path is read as a DOS path on the current drive, C:, which is
      // mapped onto c/: the reason names the DOS path of that directory.
      {{C("BBS")},
       "zelmor.cfg (" + temp_.Join("c") + temp_.Join("c/BBS") +
           "/zelmor.cfg): no such directory; the configuration directory is a DOS "
           "path: the host directory " +
           C("BBS") + " is C:\\BBS\n"},
      {{"Q:\\BBS"}, ": drive Q: is not mapped (ZELM_DRIVE_Q)\n"},
      {{"q:\\BBS"}, ": drive Q: is not mapped (ZELM_DRIVE_Q)\n"},
      {{"C:\\NONE"},
       "C:\\NONE\\zelmor.cfg (" + C("NONE/zelmor.cfg") + "): no such directory\n"},
      {{"--hepl", "C:\\BBS"}, "zelmor: unknown option --hepl\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Outcome outcome = Run(c.arguments, false);
    EXPECT_EQ(outcome.status, kExitUsage);
    EXPECT_EQ(outcome.out, kUsage);
    EXPECT_NE(outcome.err.find(c.why), std::string::npos) << outcome.err;
  }
  // A configuration without write permission is not used, as on DOS.
  ASSERT_EQ(chmod(C("BBS/zelmor.cfg").c_str(), 0444), 0);
  if (access(C("BBS/zelmor.cfg").c_str(), W_OK) != 0) {  // root may write all the same
    Outcome outcome = Run({"C:\\BBS"}, false);
    EXPECT_EQ(outcome.status, kExitUsage);
    EXPECT_NE(outcome.err.find(": access denied"), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(HostExists(CallerFile()));
  EXPECT_FALSE(HostExists(C("BBS/zelmor.log")));
}

// Options stand before the configuration directory; after it every word is
// an upload, so a caller's name beginning with "--" is tested like another.
TEST_F(ZelmorTest, UploadNamesAfterTheDirectoryAreNeverOptions) {
  cfg_.Set("BasePort", "0000");
  WriteHostFile(D("UP/--hepl.txt"), "t");
  Outcome outcome = Run({"C:\\BBS", "--hepl.txt"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(LogText(C("BBS/zelmor.log")),
            RootLine() + Head() + "RECEIVING : --hepl.txt BY \r\n");
  // "--" ends the options: a directory whose name begins with "--" follows it.
  ASSERT_EQ(mkdir(C("--cfg").c_str(), 0755), 0);
  WriteHostFile(C("--cfg/zelmor.cfg"), cfg_.Text("\r\n"));
  outcome = Run({"--", "C:\\--cfg"}, false);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST_F(ZelmorTest, ArgumentOneFindsTheConfiguration) {
  cfg_.Set("BasePort", "0000");  // local: no 5 ms a byte to wait for
  // "C:" is drive C's current directory, C:\HERE, where zelmor starts.
  WriteHostFile(C("HERE/zelmor.cfg"), cfg_.Text());
  WriteHostFile(D("UP/README"), "r");
  for (const char* dir : {"C:\\BBS", "C:\\BBS\\", "C:"}) {
    Outcome outcome = Run({dir, "README"});
    EXPECT_EQ(outcome.status, 0) << dir << outcome.err;
    EXPECT_EQ(outcome.out, "\n") << dir;
  }
  EXPECT_EQ(LogText(C("BBS/zelmor.log")), RootLine() + Head() +
                                              "RECEIVING : README BY \r\n" + RootLine() +
                                              Head() + "RECEIVING : README BY \r\n");
  EXPECT_EQ(LogText(C("HERE/zelmor.log")),
            RootLine() + Head() + "RECEIVING : README BY \r\n");
}

TEST_F(ZelmorTest, RemoteHeaderWithDropFile) {
  WriteHostFile(C("BBS/door.sys"), "COM1:\r\nJOHN SMITH\r\n19200\r\n");
  Outcome outcome = Run({"C:\\BBS"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadHostFile(CallerFile()), kHeaderToCaller + "Welcome JOHN\r\n\r\n" +
                                            kSomeTest + "\r\n\r\n" + kDoneToCaller);
  const std::vector<std::string> header = {"", std::string(TitleLine),
                                           "Version - " + kVersionUtf8, ""};
  std::vector<std::string> execution = {"Found User Info File", ""};
  execution.insert(execution.end(), header.begin(), header.end());
  EXPECT_EQ(Window("ExecutionWindow"), execution);
  std::vector<std::string> result = header;
  result.insert(result.end(),
                {"Welcome JOHN", "", kSomeTest, "", "", "ZELMOR is done ...", ""});
  EXPECT_EQ(Window("ResultWindow"), result);
  const std::string dump = ReadHostFile(temp_.Join("screen.dump"));
  EXPECT_NE(dump.find("LOCAL"), std::string::npos);  // titled in the frame
  EXPECT_NE(dump.find("REMOTE"), std::string::npos);
  EXPECT_EQ(dump.find("EXECUTION"), std::string::npos);
}

TEST_F(ZelmorTest, CallerOnStandardOutputKeepsItWhileChildrenAreHidden) {
  caller_target_ = "stdout";
  Script("scan", "echo SCANNER OUTPUT\necho SCANNER ERROR >&2\nexit 0");
  WriteHostFile(D("UP/NOTE.TXT"), "t");
  Outcome outcome = Run({"C:\\BBS", "NOTE.TXT"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Only what the caller is sent, not even the plain screen's line end: the
  // scanner ran with its output hidden, and the caller still gets the text
  // sent after it.
  const std::string expected_start = kHeaderToCaller + kSomeTest +
                                     "\r\n\r\nProcessing : NOTE.TXT\r\n"
                                     "Scanning Archive File for Viruses ...   Ok  !\r\n";
  EXPECT_EQ(outcome.out.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(outcome.out.find("SCANNER"), std::string::npos);
  EXPECT_EQ(outcome.err.find("SCANNER"), std::string::npos);
  ASSERT_GE(outcome.out.size(), kDoneToCaller.size());
  EXPECT_EQ(outcome.out.substr(outcome.out.size() - kDoneToCaller.size()), kDoneToCaller);
  EXPECT_FALSE(HostExists(CallerFile()));
}

TEST_F(ZelmorTest, RemoteHeaderWithoutDropFile) {
  Outcome outcome = Run({"C:\\BBS"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadHostFile(CallerFile()),
            kHeaderToCaller + kSomeTest + "\r\n\r\n" + kDoneToCaller);
  EXPECT_EQ(Window("ExecutionWindow").at(0), "Not Found User Info File");
  for (const std::string& line : Window("ResultWindow")) {
    EXPECT_EQ(line.find("Welcome"), std::string::npos);
  }
}

TEST_F(ZelmorTest, LocalModeSendsNothingAndTitlesExecutionAndResult) {
  cfg_.Set("BasePort", "0000");
  WriteHostFile(C("BBS/door.sys"), "COM1:\r\nJOHN SMITH\r\n");
  Outcome outcome = Run({"C:\\BBS"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_FALSE(HostExists(CallerFile()));
  EXPECT_EQ(Window("ResultWindow").at(4), "Welcome JOHN");
  const std::string dump = ReadHostFile(temp_.Join("screen.dump"));
  EXPECT_NE(dump.find("EXECUTION"), std::string::npos);
  EXPECT_NE(dump.find("RESULT"), std::string::npos);
  EXPECT_EQ(dump.find("REMOTE"), std::string::npos);
}

TEST_F(ZelmorTest, RunWithoutUploadsReportsFreeSpaceAndIsDone) {
  cfg_.Set("BadPath", "c:\\BAD");
  Outcome outcome = Run({"C:\\BBS"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "\n");
  std::vector<std::string> drive = Window("DriveWindow");
  ASSERT_EQ(drive.size(), 4u);
  const char* prefixes[] = {
      "Space On Down drive (D)     : ", "Space On Work drive (D)     : ",
      "Space On Move drive (D)     : ", "Space On Bad  drive (C)     : "};
  for (size_t i = 0; i < 4; ++i) {
    const std::string prefix = prefixes[i];
    ASSERT_EQ(drive[i].rfind(prefix, 0), 0u) << drive[i];
    std::string figure = drive[i].substr(prefix.size());
    EXPECT_FALSE(figure.empty());
    EXPECT_EQ(figure.find_first_not_of("0123456789"), std::string::npos) << figure;
  }
  EXPECT_EQ(Window("ResultWindow").back(), "");
  EXPECT_EQ(Window("ResultWindow").at(Window("ResultWindow").size() - 2),
            "ZELMOR is done ...");
  EXPECT_FALSE(HostExists(C("BBS/zelmor.log")));
}

TEST_F(ZelmorTest, CollectsByPatternInDirectoryOrder) {
  cfg_.Set("BasePort", "0000");
  WriteHostFile(C("BBS/door.sys"), "COM1:\r\nJOHN SMITH\r\n");
  for (const char* name : {"B.ZIP", "a.zip", "C.ZIP", "README", "NOTE.TXT"}) {
    WriteHostFile(D(std::string("UP/") + name), name);
  }
  Outcome outcome = Run({"C:\\BBS", "*.ZIP", "README", "C.ZIP"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string by = " BY JOHN SMITH\r\n";
  EXPECT_EQ(LogText(C("BBS/zelmor.log")),
            RootLine("JOHN SMITH") + Head() + "RECEIVING : B.ZIP" + by + Head() +
                "RECEIVING : C.ZIP" + by + Head() + "RECEIVING : a.zip" + by + Head() +
                "RECEIVING : README" + by + Head() + "RECEIVING : C.ZIP" + by);
  // README has the suffix REA and goes to slot 1's archiver.
  EXPECT_EQ(ReadHostFile(temp_.Join("rea.args")), "-x " + D("UP/README") + "\n");
  std::vector<std::string> execution = Window("ExecutionWindow");
  EXPECT_NE(std::find(execution.begin(), execution.end(),
                      "D:\\WORK\\C:\\BIN\\rea  -x D:\\UP\\README"),
            execution.end());
}

TEST_F(ZelmorTest, TriBbsStripsThePathOfItsArguments) {
  cfg_.Set("BbsType", "TRI").Set("BasePort", "0000");
  WriteHostFile(C("BBS/tribbs.sys"), "1\r\nMARY JONES\r\n");
  ASSERT_EQ(mkdir(C("TRIBBS").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(C("TRIBBS/UPLOAD").c_str(), 0755), 0);
  WriteHostFile(C("TRIBBS/UPLOAD/ONLY.ZIP"), "z");
  WriteHostFile(D("UP/GAME.ZIP"), "z");
  Outcome outcome =
      Run({"C:\\BBS", "C:\\TRIBBS\\UPLOAD\\GAME.ZIP", "C:\\TRIBBS\\UPLOAD\\ONLY.ZIP"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(LogText(C("BBS/zelmor.log")),
            RootLine("MARY JONES") + Head() + "RECEIVING : GAME.ZIP BY MARY JONES\r\n");
  EXPECT_EQ(Window("ResultWindow").at(4), "Welcome MARY");

  // Any other type searches where the argument points; the test then looks
  // for the name in the download directory, where ONLY.ZIP is not.
  cfg_.Set("BbsType", "SF");
  ASSERT_EQ(unlink(C("BBS/zelmor.log").c_str()), 0);
  outcome =
      Run({"C:\\BBS", "C:\\TRIBBS\\UPLOAD\\GAME.ZIP", "C:\\TRIBBS\\UPLOAD\\ONLY.ZIP"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Nothing received; as root, the run says so before its first upload.
  const std::string log =
      HostExists(C("BBS/zelmor.log")) ? ReadHostFile(C("BBS/zelmor.log")) : "";
  EXPECT_EQ(log, RootLine());
}

TEST_F(ZelmorTest, LowerCaseNoneIsAReportFileInTheStartDirectory) {
  cfg_.Set("ReportFile", "none").Set("BasePort", "0000");
  Script("scan", "exit 1");
  WriteHostFile(C("BBS/door.sys"), "COM1:\r\nJOHN SMITH\r\n");
  WriteHostFile(D("UP/NOTE.TXT"), "t");
  Outcome outcome = Run({"C:\\BBS", "NOTE.TXT"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadHostFile(C("HERE/none")),
            Head() + "Scanner problem: NOTE.TXT < JOHN SMITH > Err=1\r\n");
}

// Ended by a refused work directory, the run still closes as every run
// does: "ZELMOR is done ..." on the screen and to the caller.
TEST_F(ZelmorTest, RefusedWorkDirectoryEndsWithItsOwnStatus) {
  cfg_.Set("WorkPath", "D:\\UP");
  WriteHostFile(D("UP/NOTE.TXT"), "t");
  Outcome outcome = Run({"C:\\BBS", "NOTE.TXT"});
  EXPECT_EQ(outcome.status, kExitUnsafeWorkDirectory);
  EXPECT_TRUE(HostExists(D("UP/NOTE.TXT")));
  const std::string caller = ReadHostFile(CallerFile());
  EXPECT_TRUE(caller.ends_with("\r\nZELMOR is done ...\r\n\r\n")) << caller;
}

TEST_F(ZelmorTest, WorkingDirectoryOnNoDriveIsAnError) {
  // Only with every letter taken: otherwise a free one is made the host root.
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    environment.push_back(std::string("ZELM_DRIVE_") + letter + "=" + temp_.Join("c"));
  }
  Outcome outcome =
      Spawn({kZelmor, "C:\\BBS"}, environment, temp_.Join("d"), temp_.Join("stderr.txt"));
  EXPECT_NE(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("lies on no drive"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace zelm
