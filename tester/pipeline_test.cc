/*
 * Drives TestUploads and its steps through the PipelineTest fixture, whose runner records program
 * calls and answers each from the exit codes queued per program name in results_, or from Answer
 * when none are queued. A test adds uploads to the download directory and the state's UploadList,
 * runs the pipeline, and then compares what it produced against exact expectations: the recorded
 * calls (program, argument text and directory, joined by "|"), the text sent to the caller, the
 * window lines, the log and the report. FaultyFileSystem wraps the fixture's filesystem so that a
 * chosen operation fails from a chosen moment on. Two parameterised suites check the verdict
 * recorded for each decision and which archiver slot a suffix selects.
 */
#include "tester/pipeline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/faulty_filesystem.h"
#include "tester/datetest.h"
#include "tester/devicenames.h"
#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

// The argument text of the device-name listing: the upload's name, then the device-name patterns,
// with the output sent to NUL.
const std::string kDeviceListing =
    "GAME.ZIP clock$.* qemm386*.* emmxxx*.* com1.* com2.* aux.* prn.* con > NUL";
// The RECEIVING line that every GAME.ZIP test's log begins with; kStamp prefixes each log line.
const std::string kReceived = kStamp + "RECEIVING : GAME.ZIP BY JOHN SMITH" + kCrLf;

using PipelineFlowTest = PipelineTest;

TEST_F(PipelineFlowTest, SoundZipRunsEveryStepWithItsCommandLineAndIsStamped) {
  AddUpload("GAME.ZIP");
  // The first code answers the device listing and lets the device test pass; the second answers
  // the extraction.
  results_["unzip"] = {11, 0};
  TestUploads(*tester_);

  // The banner runs through "(command)" in C:\WORK without the "hidden" suffix the other calls
  // carry, and it runs after the move.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "unzip| -v " + kDeviceListing + "|C:\\UP hidden",
                         "unzip|  -o C:\\UP\\GAME.ZIP|C:\\WORK hidden",
                         "clamscan|  --no-summary|C:\\WORK hidden",
                         "clamscan|  GAME.ZIP --no-summary|C:\\UP hidden",
                         "mv| C:\\UP\\GAME.ZIP C:\\GOOD -f|C:\\UP hidden",
                         "(command)| pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT|C:\\WORK",
                     }));
  EXPECT_EQ(Sent(),
            "Processing : GAME.ZIP\r\n"
            "Testing Archive File for Scratch ....   Ok  !\r\n"
            "Testing Archive File Integrity ......   Ok  !\r\n"
            "Scanning Archive File for Viruses ...   Ok  !\r\n"
            "Testing Archive File for Valid Date ... Ok  !\r\n\r\n");
  EXPECT_EQ(Lines("ResultWindow"), (std::vector<std::string>{
                                       "Processing : GAME.ZIP",
                                       "Testing Archive File for Scratch ....   Ok !",
                                       "Testing Archive File Integrity ......   Ok !",
                                       "Scanning Archive File for Viruses ...   Ok !",
                                       "Testing Archive File for Valid Date ... Ok !",
                                       "",
                                   }));
  // The scans' options here are this fixture's configuration, not the integration board's.
  EXPECT_EQ(Lines("ExecutionWindow"), (std::vector<std::string>{
                                          "Processing : GAME.ZIP",
                                          "C:\\WORK\\unzip  -o C:\\UP\\GAME.ZIP",
                                          "clamscan  --no-summary",
                                          "clamscan  GAME.ZIP --no-summary",
                                          "Testing For Date ...",
                                          "mv C:\\UP\\GAME.ZIP C:\\GOOD -f",
                                          "",
                                          " pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT",
                                          "",
                                      }));
  // A passing upload leaves only its RECEIVING line, and no report file is created at all.
  EXPECT_EQ(Log(), kReceived);
  EXPECT_FALSE(HostExists(C("BBS/REPORT.TXT")));
  EXPECT_TRUE(HostExists(C("GOOD/GAME.ZIP")));
  // Place() is the current drive and directory: after the banner ran in C:\WORK, the pipeline is
  // back in C:\.
  EXPECT_EQ(Place(), "C:\\");
}

TEST_F(PipelineFlowTest, DamagedZipGoesBadWithTheTextsOfItsExitCode) {
  AddUpload("GAME.ZIP");
  // Exit 2 from the extraction selects "ERROR in ZIP file" for the caller and Err=2 for the log
  // and the report.
  results_["unzip"] = {11, 2};
  TestUploads(*tester_);

  EXPECT_EQ(Sent(),
            "Processing : GAME.ZIP\r\n"
            "Testing Archive File for Scratch ....   Ok  !\r\n"
            "Testing Archive File Integrity ......   Bad !\r\n"
            "ERROR in ZIP file \r\n"
            "Please Verify : GAME.ZIP\r\n"
            "\r\n");
  EXPECT_EQ(Log(),
            kReceived + kStamp + "GAME.ZIP: Error in file < JOHN SMITH > Err=2" + kCrLf);
  EXPECT_EQ(Report(), kStamp + "Archive problem: GAME.ZIP < JOHN SMITH > Err=2" + kCrLf);
  EXPECT_TRUE(HostExists(C("BAD/GAME.ZIP")));
  // No banner: the upload is not in the good directory.
  const std::vector<std::string> calls = Calls();
  // Three calls: the listing, the extraction and the move to BAD; no scan, no date test and no
  // banner.
  ASSERT_EQ(calls.size(), 3u);
  // The log and report writers leave the start directory current for it.
  EXPECT_EQ(calls[2], "mv| C:\\UP\\GAME.ZIP C:\\BAD -f|C:\\ hidden");
}

TEST_F(PipelineFlowTest, DeviceNameFailureMovesOnceReportsTwiceAndTakesTheArchivePath) {
  AddUpload("GAME.ZIP");
  // A listing code of 0 fails the device test. The upload is moved to BAD at once, and the archive
  // step then reports Err=1 with no extraction run.
  results_["unzip"] = {0};
  TestUploads(*tester_);

  // Two mv calls to C:\BAD: the device test's from C:\UP and the archive failure's from C:\.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "unzip| -v " + kDeviceListing + "|C:\\UP hidden",
                         "mv| C:\\UP\\GAME.ZIP C:\\BAD -f|C:\\UP hidden",
                         "mv| C:\\UP\\GAME.ZIP C:\\BAD -f|C:\\ hidden",
                     }));
  EXPECT_EQ(Sent(),
            "Processing : GAME.ZIP\r\n"
            "Testing Archive File for Scratch ....   Bad !\r\n\r\n"
            "  Bad !\r\n"
            "FAIL on CRC Check \r\n"
            "Please Verify : GAME.ZIP\r\n"
            "\r\n");
  // The device line's Err is the result word of its move: 0 here, and 65535 when BAD is missing,
  // as in DeviceTestReportsAMoveThatCouldNotBeMade.
  EXPECT_EQ(Report(), kStamp + "Device Test problem: GAME.ZIP < JOHN SMITH > Err=0" +
                          kCrLf + kStamp +
                          "Archive problem: GAME.ZIP < JOHN SMITH > Err=1" + kCrLf);
  EXPECT_EQ(Log(), kReceived + kStamp +
                       "GAME.ZIP: Fail on CRC check < JOHN SMITH > Err=1" + kCrLf);
  EXPECT_TRUE(HostExists(C("BAD/GAME.ZIP")));
  // The device test's move closes with one line end, the tail's with two.
  const std::vector<std::string> exec = Lines("ExecutionWindow");
  ASSERT_GE(exec.size(), 6u);
  EXPECT_EQ(exec[1], "");
  EXPECT_EQ(exec[2], "mv C:\\UP\\GAME.ZIP C:\\BAD -f");
  EXPECT_EQ(exec[3], "ZIP : Warning error (such as failed CRC check) ");
}

TEST_F(PipelineFlowTest, ScannerObjectingInTheWorkTreeReportsErrZero) {
  AddUpload("GAME.ZIP");
  results_["unzip"] = {11, 0};
  // The single 1 answers the work-tree scan. The report then carries Err=0, while the log line
  // gives the scanner's exit 1.
  results_["clamscan"] = {1};
  TestUploads(*tester_);

  EXPECT_EQ(Sent(),
            "Processing : GAME.ZIP\r\n"
            "Testing Archive File for Scratch ....   Ok  !\r\n"
            "Testing Archive File Integrity ......   Ok  !\r\n"
            "Scanning Archive File for Viruses ...   Bad !\r\n"
            "Please Verify : GAME.ZIP\r\n\r\n");
  EXPECT_EQ(Log(), kReceived + kStamp + "SCAN Error on GAME.ZIP <> JOHN SMITH" + kCrLf +
                       kStamp + "GAME.ZIP: scanner failed, exit 1 < JOHN SMITH" + kCrLf);
  EXPECT_EQ(Report(), kStamp + "Scanner problem: GAME.ZIP < JOHN SMITH > Err=0" + kCrLf);
  EXPECT_TRUE(HostExists(C("BAD/GAME.ZIP")));
}

TEST_F(PipelineFlowTest, OldUploadFailsTheDateTest) {
  AddUpload("GAME.ZIP");
  // Only the host date differs from the passing GAME.ZIP test, and it falls before the configured
  // year.
  SetHostDate(C("UP/GAME.ZIP"), 1990, 12, 31);
  results_["unzip"] = {11, 0};
  TestUploads(*tester_);

  EXPECT_NE(Sent().find("Testing Archive File for Valid Date ... Bad  !\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(Report(), kStamp + "Date problem: GAME.ZIP < JOHN SMITH > Err=0" + kCrLf);
  EXPECT_TRUE(HostExists(C("BAD/GAME.ZIP")));
}

TEST_F(PipelineFlowTest, ArchiverThatCannotStartIsAnArchiveFailureWith65535) {
  AddUpload("GAME.LZH");
  // kProgramNotStarted is what the runner answers for a program that could not start; the pipeline
  // turns it into Err=65535 on the archive failure path.
  results_["lhasa"] = {kProgramNotStarted};
  TestUploads(*tester_);

  EXPECT_EQ(Log(), kStamp + "RECEIVING : GAME.LZH BY JOHN SMITH" + kCrLf + kStamp +
                       "GAME.LZH < JOHN SMITH > Err=65535" + kCrLf);
  EXPECT_EQ(Report(),
            kStamp + "Archive problem: GAME.LZH < JOHN SMITH > Err=65535" + kCrLf);
  // An LZH passes the device test at once: no listing runs, and no banner.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "lhasa|  xf C:\\UP\\GAME.LZH|C:\\WORK hidden",
                         "mv| C:\\UP\\GAME.LZH C:\\BAD -f|C:\\ hidden",
                     }));
  // The Bad is followed by a blank line only, with no "Please Verify" line.
  EXPECT_EQ(Sent(),
            "Processing : GAME.LZH\r\n"
            "Testing Archive File for Scratch ....   Ok  !\r\n"
            "Testing Archive File Integrity ......   Bad !\r\n"
            "\r\n");
}

TEST_F(PipelineFlowTest, ArjGetsAThirdBlankItsOwnListingAndItsBanner) {
  AddUpload("GAME.ARJ");
  // The listing's 1 passes arj's device test; the extraction and the banner each get 0.
  results_["arj"] = {1, 0, 0};
  TestUploads(*tester_);

  // The ARJ listing uses "v -e" with the bare name, and arj applies the banner itself in C:\WORK
  // rather than through a "(command)" call.
  EXPECT_EQ(
      Calls(),
      (std::vector<std::string>{
          "arj| v -e GAME.ARJ clock$.* qemm386*.* emmxxx*.* com1.* com2.* aux.* prn.* "
          "con > NUL|C:\\UP hidden",
          "arj|   x -y C:\\UP\\GAME.ARJ|C:\\WORK hidden",
          "clamscan|  --no-summary|C:\\WORK hidden",
          "clamscan|  GAME.ARJ --no-summary|C:\\UP hidden",
          "mv| C:\\UP\\GAME.ARJ C:\\GOOD -f|C:\\UP hidden",
          "arj|  c -zC:\\BBS\\BANNER.TXT  ZLM00001.ARJ|C:\\WORK",
      }));
  EXPECT_TRUE(HostExists(C("GOOD/GAME.ARJ")));
}

TEST_F(PipelineFlowTest, ProgramFileIsScannedByNameAndDateTested) {
  // No codes are queued, so each program is answered by Answer.
  AddUpload("TOOL.EXE");
  TestUploads(*tester_);

  // Only two calls, the scan by name from C:\UP and then the move: no listing, no extraction and
  // no banner.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "clamscan|  TOOL.EXE --no-summary|C:\\UP hidden",
                         "mv| C:\\UP\\TOOL.EXE C:\\GOOD -f|C:\\UP hidden",
                     }));
  EXPECT_EQ(Sent(),
            "Processing : TOOL.EXE\r\n"
            "Scanning Archive File for Viruses ...   Ok  !\r\n"
            "Testing Archive File for Valid Date ... Ok  !\r\n\r\n");
  EXPECT_EQ(Place(), "C:\\");
}

TEST_F(PipelineFlowTest, InfectedProgramFileGoesBad) {
  AddUpload("TOOL.EXE");
  // The scanner's exit 1 becomes the report's Err=1 and the log's "exit 1".
  results_["clamscan"] = {1};
  TestUploads(*tester_);

  EXPECT_EQ(Sent(),
            "Processing : TOOL.EXE\r\n"
            "Scanning Archive File for Viruses ...   Bad !\r\n"
            "Please Verify : TOOL.EXE\r\n\r\n");
  EXPECT_EQ(Report(), kStamp + "Scanner problem: TOOL.EXE < JOHN SMITH > Err=1" + kCrLf);
  EXPECT_EQ(Log(), kStamp + "RECEIVING : TOOL.EXE BY JOHN SMITH" + kCrLf + kStamp +
                       "SCAN Error on TOOL.EXE <> JOHN SMITH" + kCrLf + kStamp +
                       "TOOL.EXE: scanner failed, exit 1 < JOHN SMITH" + kCrLf);
  EXPECT_TRUE(HostExists(C("BAD/TOOL.EXE")));
}

// What no archiver unpacks is scanned itself, never the empty work directory.
TEST_F(PipelineFlowTest, UploadNoArchiverUnpacksIsScannedItselfLikeAProgramFile) {
  AddUpload("README.TXT");
  // README.TXT matches no archiver suffix, so only its scan by name and its move are recorded.
  TestUploads(*tester_);

  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "clamscan|  README.TXT --no-summary|C:\\UP hidden",
                         "mv| C:\\UP\\README.TXT C:\\GOOD -f|C:\\UP hidden",
                     }));
  EXPECT_EQ(Sent(),
            "Processing : README.TXT\r\n"
            "Scanning Archive File for Viruses ...   Ok  !\r\n"
            "Testing Archive File for Valid Date ... Ok  !\r\n\r\n");
}

TEST_F(PipelineFlowTest, VanishedUploadIsPassedOverSilently) {
  AddUpload("GAME.ZIP");
  // The upload stays in UploadList but is removed from disk before the run.
  std::remove(C("UP/GAME.ZIP").c_str());
  TestUploads(*tester_);
  // Nothing is run, sent or logged, not even the RECEIVING line, and no log file is created.
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Sent(), "");
  EXPECT_FALSE(HostExists(C("BBS/zelmor.log")));
}

TEST_F(PipelineFlowTest, GoodDirectoryThatIsTheDownloadDirectoryKeepsTheUpload) {
  // Another spelling of the same host directory.
  state().config.MovePath = "c:\\up";
  state().MoveDir = "\\up";
  AddUpload("GAME.ZIP");
  results_["unzip"] = {11, 0};
  TestUploads(*tester_);

  for (const std::string& call : Calls())
    EXPECT_EQ(call.rfind("mv|", 0), std::string::npos);
  EXPECT_TRUE(HostExists(C("UP/GAME.ZIP")));
  EXPECT_EQ(Calls().back(),
            "(command)| pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT|C:\\WORK");
}

TEST_F(PipelineFlowTest, SameTextOnAnotherDriveIsAnotherDirectory) {
  MakeHostDirectory(D("UP"));
  // The move directory reads \UP like the download directory but is on D:, so the upload is moved
  // there.
  state().config.MovePath = "D:\\UP";
  state().MoveDrive = 4;
  state().MoveDir = "\\UP";
  AddUpload("README.TXT");
  TestUploads(*tester_);
  EXPECT_TRUE(HostExists(D("UP/README.TXT")));
}

TEST_F(PipelineFlowTest, NameThatLooksLikeAnOptionGoesByItsFullPath) {
  // A leading "-" could be read as an option, so the listing and the scan receive C:\UP\-TT.ZIP
  // instead of the bare name.
  AddUpload("-TT.ZIP");
  results_["unzip"] = {11, 0};
  TestUploads(*tester_);
  const std::vector<std::string> calls = Calls();
  // Six calls: the listing, the extraction, two scans, the move and the banner.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].rfind("unzip| -v C:\\UP\\-TT.ZIP clock$.*", 0), 0u) << calls[0];
  EXPECT_EQ(calls[3], "clamscan|  C:\\UP\\-TT.ZIP --no-summary|C:\\UP hidden");
  // The banner goes on the upload's second name, which is no option.
  EXPECT_EQ(calls[5], "(command)| pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT|C:\\WORK");
  EXPECT_TRUE(HostExists(C("GOOD/-TT.ZIP")));
}

TEST_F(PipelineFlowTest, UploadsNoProgramCouldBeHandedAreLeftUntestedAndSaySo) {
  // A blank in the name and a FIFO that cannot be read are both refused before any program starts;
  // each stays in UP, and every output gives the reason.
  AddUpload("A B.ZIP");
  ASSERT_EQ(mkfifo(C("UP/PIPE.ZIP").c_str(), 0666), 0);
  // The FIFO is made without AddUpload, so its list entry is added by hand.
  state().UploadList.push_back(UploadEntry{"PIPE.ZIP", "ZIP", {}});
  TestUploads(*tester_);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_TRUE(HostExists(C("UP/A B.ZIP")));
  EXPECT_TRUE(HostExists(C("UP/PIPE.ZIP")));
  EXPECT_EQ(Log(), kStamp + "RECEIVING : A B.ZIP BY JOHN SMITH" + kCrLf + kStamp +
                       "NOT TESTED, blank in the name : A B.ZIP <> JOHN SMITH" + kCrLf +
                       kStamp + "RECEIVING : PIPE.ZIP BY JOHN SMITH" + kCrLf + kStamp +
                       "NOT TESTED, cannot be read : PIPE.ZIP <> JOHN SMITH" + kCrLf);
  // The execution window adds the upload's name after the reason; the result window and the caller
  // leave it out and close with a blank line.
  EXPECT_EQ(
      Lines("ExecutionWindow"),
      (std::vector<std::string>{
          "Processing : A B.ZIP", "Upload not tested, blank in the name : A B.ZIP",
          "Processing : PIPE.ZIP", "Upload not tested, cannot be read : PIPE.ZIP"}));
  // The sysop's result window, the caller and the report see each one too.
  EXPECT_EQ(Lines("ResultWindow"),
            (std::vector<std::string>{
                "Processing : A B.ZIP", "Upload not tested, blank in the name", "",
                "Processing : PIPE.ZIP", "Upload not tested, cannot be read", ""}));
  EXPECT_EQ(Sent(),
            "Processing : A B.ZIP\r\nUpload not tested, blank in the name\r\n\r\n"
            "Processing : PIPE.ZIP\r\nUpload not tested, cannot be read\r\n\r\n");
  EXPECT_EQ(Report(),
            kStamp + "Upload not tested, blank in the name: A B.ZIP <> JOHN SMITH" +
                kCrLf + kStamp +
                "Upload not tested, cannot be read: PIPE.ZIP <> JOHN SMITH" + kCrLf);
}

TEST_F(PipelineFlowTest, MissingDestinationDirectoryIsNeverMovedOnto) {
  // With GOOD removed, neither passing upload is moved, each gets its own NOT MOVED line, and GOOD
  // is not created again.
  ASSERT_EQ(rmdir(C("GOOD").c_str()), 0);
  AddUpload("FIRST.TXT");
  AddUpload("SECOND.TXT");
  TestUploads(*tester_);
  for (const std::string& call : Calls())
    EXPECT_EQ(call.rfind("mv|", 0), std::string::npos);
  EXPECT_TRUE(HostExists(C("UP/FIRST.TXT")));
  EXPECT_TRUE(HostExists(C("UP/SECOND.TXT")));
  EXPECT_FALSE(HostExists(C("GOOD")));
  EXPECT_EQ(Log(),
            kStamp + "RECEIVING : FIRST.TXT BY JOHN SMITH" + kCrLf + kStamp +
                "NOT MOVED, no directory C:\\GOOD : FIRST.TXT <> JOHN SMITH" + kCrLf +
                kStamp + "RECEIVING : SECOND.TXT BY JOHN SMITH" + kCrLf + kStamp +
                "NOT MOVED, no directory C:\\GOOD : SECOND.TXT <> JOHN SMITH" + kCrLf);
  const std::vector<std::string> exec = Lines("ExecutionWindow");
  EXPECT_NE(
      std::find(exec.begin(), exec.end(), "Upload not moved, no directory C:\\GOOD"),
      exec.end());
}

TEST_F(PipelineFlowTest, DeviceTestReportsAMoveThatCouldNotBeMade) {
  // BAD is removed and the device test fails: the device line carries 65535, and the upload stays
  // in UP because neither move could be made.
  ASSERT_EQ(rmdir(C("BAD").c_str()), 0);
  AddUpload("GAME.ZIP");
  results_["unzip"] = {0};
  TestUploads(*tester_);
  EXPECT_EQ(Report(), kStamp + "Device Test problem: GAME.ZIP < JOHN SMITH > Err=65535" +
                          kCrLf + kStamp +
                          "Archive problem: GAME.ZIP < JOHN SMITH > Err=1" + kCrLf);
  EXPECT_TRUE(HostExists(C("UP/GAME.ZIP")));
  EXPECT_FALSE(HostExists(C("BAD")));
}

TEST_F(PipelineFlowTest, LeftoversAreGoneBeforeTheNextExtraction) {
  // An earlier extraction's leftovers: a subdirectory made read-and-execute only, whose file
  // therefore cannot be unlinked until its mode changes, and a dot file.
  MakeHostDirectory(C("WORK/OLD"));
  WriteHostFile(C("WORK/OLD/VIRUS.COM"), "x");
  WriteHostFile(C("WORK/.hidden"), "x");
  ASSERT_EQ(chmod(C("WORK/OLD").c_str(), 0500), 0);
  AddUpload("GAME.ZIP");
  bool work_was_empty = false;
  // The answer recognises the extraction by text that starts with two spaces, unlike the listing's
  // " -v". It records whether WORK was already empty, then unpacks one file so the upload is not
  // judged empty.
  runner_.answer = [&](const RecordedCall& call) -> uint16_t {
    if (call.name == "unzip" && call.text.rfind("  ", 0) == 0) {
      work_was_empty = !HostExists(C("WORK/OLD")) && !HostExists(C("WORK/.hidden"));
      WriteHostFile(C("WORK/GAME.TXT"), "unpacked");
      return 0;
    }
    return Answer(call);
  };
  // Only the listing takes its code from the queue; the lambda answers the extraction.
  results_["unzip"] = {11};
  TestUploads(*tester_);
  EXPECT_TRUE(work_was_empty);
  EXPECT_TRUE(HostExists(C("GOOD/GAME.ZIP")));
}

TEST_F(PipelineFlowTest, TextUploadIsNotJudgedOnAnEarlierRunsLeftovers) {
  // The work directory is emptied before the scan even for an upload that is never unpacked.
  WriteHostFile(C("WORK/OLD.COM"), "left by an earlier run");
  AddUpload("README.TXT");
  bool work_was_empty = false;
  runner_.answer = [&](const RecordedCall& call) -> uint16_t {
    if (call.name == "clamscan") work_was_empty = !HostExists(C("WORK/OLD.COM"));
    return Answer(call);
  };
  TestUploads(*tester_);
  EXPECT_TRUE(work_was_empty);
}

TEST_F(PipelineFlowTest, ReadOnlyLeftoverOfAFailedArchiveIsPurgedAfterIt) {
  AddUpload("GAME.ZIP");
  runner_.answer = [&](const RecordedCall& call) -> uint16_t {
    // The extraction leaves a subdirectory and a read-only file behind, then fails with 2; after
    // the upload goes to BAD, neither remains in WORK.
    if (call.name == "unzip" && call.text.rfind("  ", 0) == 0) {
      MakeHostDirectory(C("WORK/SUB"));
      WriteHostFile(C("WORK/SUB/B.TXT"), "x");
      WriteHostFile(C("WORK/RO.TXT"), "x");
      chmod(C("WORK/RO.TXT").c_str(), 0444);
      return 2;
    }
    return Answer(call);
  };
  results_["unzip"] = {11};
  TestUploads(*tester_);
  EXPECT_FALSE(HostExists(C("WORK/SUB")));
  EXPECT_FALSE(HostExists(C("WORK/RO.TXT")));
  EXPECT_TRUE(HostExists(C("BAD/GAME.ZIP")));
}

// One way the work directory can be unusable, and the word the messages use for it.
struct WorkDirectoryCase {
  FaultyFileSystem::Operation operation;
  std::string failure;  // "emptied" or "entered"
};

// The archiver unpacks where it is started, into whatever is there: with a
// work directory that cannot be emptied or entered nothing is unpacked. That
// is the host's fault, not the upload's: it stays untested in the download
// directory, and the log, the report and the caller say why.
class WorkDirectoryUnusableTest
    : public PipelineFlowTest,
      public ::testing::WithParamInterface<WorkDirectoryCase> {};

TEST_P(WorkDirectoryUnusableTest, UploadStaysUntestedAndEveryoneIsToldWhy) {
  const WorkDirectoryCase& c = GetParam();
  // The Tester built on the faulty filesystem shares state() and all the other services, so only
  // filesystem calls behave differently.
  FaultyFileSystem faulty(*fs_);
  Tester faulty_tester{state(), TesterServices{faulty, *screen_, console_, *caller_,
                                               runner_, clock_, *fileutil_, *entries_}};
  faulty_tester.state.UploadList.push_back(UploadEntry{"GAME.ZIP", "ZIP", {}});
  WriteHostFile(C("UP/GAME.ZIP"), "x");
  results_["unzip"] = {11};
  // The device-name listing is the last program before the extraction: the
  // next purge or change of drive or directory is the extraction's own.
  runner_.answer = [&](const RecordedCall& call) -> uint16_t {
    if (call.name == "unzip" && call.text.rfind(" -v ", 0) == 0) {
      // Armed from inside the listing call, so the device test's own directory changes succeed,
      // and the fault hits the extraction's preparation.
      faulty.Fail(c.operation, kDosAccessDenied, 0, 1);
    }
    return Answer(call);
  };
  TestUploads(faulty_tester);

  // No extraction call, whose text starts with two spaces, may appear.
  for (const std::string& call : Calls()) {
    EXPECT_EQ(call.find("unzip|  "), std::string::npos) << "extracted: " << call;
  }
  EXPECT_EQ(Log(), kReceived + kStamp + "Work directory cannot be " + c.failure +
                       ", GAME.ZIP not unpacked <> JOHN SMITH" + kCrLf);
  EXPECT_EQ(Report(), kStamp + "Upload not tested, work directory cannot be " +
                          c.failure + ": GAME.ZIP <> JOHN SMITH" + kCrLf);
  // The caller sees the Integrity label with no verdict, then the reason and a blank line.
  EXPECT_TRUE(
      Sent().ends_with("Testing Archive File Integrity ...... \r\n"
                       "Upload not tested, work directory cannot be " +
                       c.failure + "\r\n\r\n"))
      << Sent();
  const std::vector<std::string> exec = Lines("ExecutionWindow");
  EXPECT_NE(std::find(exec.begin(), exec.end(),
                      "Work directory cannot be " + c.failure + " : C:\\WORK"),
            exec.end());
  EXPECT_TRUE(HostExists(C("UP/GAME.ZIP")));
  EXPECT_FALSE(HostExists(C("BAD/GAME.ZIP")));
  // The verdict is untested rather than failed: the upload is neither judged nor moved.
  EXPECT_EQ(faulty_tester.state.UploadList[0].verdict.kind, VerdictKind::kUntested);
}

// Emptying fails, or selecting the drive fails, or changing the directory fails; the last two
// share the word "entered".
INSTANTIATE_TEST_SUITE_P(
    PurgeDriveOrDirectory, WorkDirectoryUnusableTest,
    ::testing::Values(
        WorkDirectoryCase{FaultyFileSystem::Operation::kPurgeDirectoryContents,
                          "emptied"},
        WorkDirectoryCase{FaultyFileSystem::Operation::kSelectDrive, "entered"},
        WorkDirectoryCase{FaultyFileSystem::Operation::kChangeDirectory, "entered"}));

// Programs and the date test go by the upload's bare name in the download
// directory: when it cannot be entered, a namesake where the run stands
// must not be looked at in its place.
TEST_F(PipelineFlowTest, DownloadDirectoryNotEnteredLeavesANamesakeAlone) {
  AddUpload("GAME.ZIP");
  WriteHostFile(C("GAME.ZIP"), "namesake");
  SetHostDate(C("GAME.ZIP"), 1985, 1, 1);
  // The namesake sits in C:\, where the run stands, so a lookup by bare name from there would find
  // it.
  ASSERT_EQ(Place(), "C:\\");
  FaultyFileSystem faulty(*fs_);
  faulty.Fail(FaultyFileSystem::Operation::kChangeDirectory, kDosPathNotFound);
  Tester faulty_tester{state(), TesterServices{faulty, *screen_, console_, *caller_,
                                               runner_, clock_, *fileutil_, *entries_}};

  // The steps are called one at a time rather than through TestUploads.
  EXPECT_NE(DeviceNameTest(faulty_tester), 0);
  // The namesake's early date would fail this test; a pass shows that it was not read.
  EXPECT_EQ(DateTest(faulty_tester), DateVerdict::kPass);  // as for no file at all
  TestProgramFile(faulty_tester);
  for (const std::string& call : Calls()) {  // the mover goes by full paths
    EXPECT_NE(call.rfind("unzip|", 0), 0u) << call;
    EXPECT_NE(call.rfind("clamscan|", 0), 0u) << call;
  }
  // LastResult holding kProgramNotStarted shows that the scan was never started.
  EXPECT_EQ(faulty_tester.state.LastResult, kProgramNotStarted);
}

TEST_F(PipelineFlowTest, WholeArchiveScanFindsWhatTheWalkDidNotSee) {
  AddUpload("GAME.ZIP");
  results_["unzip"] = {11, 0};
  // The walk passes and the whole-archive scan fails, so the report carries that scan's exit code,
  // 1.
  results_["clamscan"] = {0, 1};  // the walk, then the archive itself
  TestUploads(*tester_);

  EXPECT_EQ(Sent(),
            "Processing : GAME.ZIP\r\n"
            "Testing Archive File for Scratch ....   Ok  !\r\n"
            "Testing Archive File Integrity ......   Ok  !\r\n"
            "Scanning Archive File for Viruses ...   Bad !\r\n"
            "Please Verify : GAME.ZIP\r\n\r\n");
  EXPECT_EQ(Log(), kReceived + kStamp + "SCAN Error on GAME.ZIP <> JOHN SMITH" + kCrLf +
                       kStamp + "GAME.ZIP: scanner failed, exit 1 < JOHN SMITH" + kCrLf);
  EXPECT_EQ(Report(), kStamp + "Scanner problem: GAME.ZIP < JOHN SMITH > Err=1" + kCrLf);
  EXPECT_TRUE(HostExists(C("BAD/GAME.ZIP")));
  // WORK is left empty after this failed upload too.
  EXPECT_EQ(ListHostDirectory(C("WORK")), std::vector<std::string>{});
}

TEST_F(PipelineFlowTest, ExtractionThatUnpackedNothingIsAnArchiveFailure) {
  AddUpload("GAME.LZH");
  // With unpack_ off, the extraction puts nothing in WORK, so even a success code ends in an
  // archive failure with Err=0.
  unpack_ = false;
  TestUploads(*tester_);

  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "lhasa|  xf C:\\UP\\GAME.LZH|C:\\WORK hidden",
                         "mv| C:\\UP\\GAME.LZH C:\\BAD -f|C:\\ hidden",
                     }));
  EXPECT_EQ(Log(), kStamp + "RECEIVING : GAME.LZH BY JOHN SMITH" + kCrLf + kStamp +
                       "GAME.LZH: nothing unpacked < JOHN SMITH > Err=0" + kCrLf);
  EXPECT_EQ(Report(), kStamp + "Archive problem: GAME.LZH < JOHN SMITH > Err=0" + kCrLf);
  const std::vector<std::string> exec = Lines("ExecutionWindow");
  EXPECT_NE(std::find(exec.begin(), exec.end(), "Archiver unpacked nothing : GAME.LZH"),
            exec.end());
  EXPECT_NE(Sent().find("Testing Archive File Integrity ......   Bad !"),
            std::string::npos);
  EXPECT_TRUE(HostExists(C("BAD/GAME.LZH")));
}

TEST_F(PipelineFlowTest, ControlCharactersInNamesReachTheLogAndReportAsQuestionMarks) {
  // CR, LF and ESC in the upload name, and ESC and BEL in the caller's name.
  AddUpload(
      "EVIL\r\n\x1B"
      "c.EXE");  // ESC c resets a terminal
  state().CallerLine = "JOHN\x1B]0;X\x07";
  results_["clamscan"] = {1};
  TestUploads(*tester_);
  EXPECT_EQ(Log(), kStamp + "RECEIVING : EVIL???c.EXE BY JOHN?]0;X?" + kCrLf + kStamp +
                       "SCAN Error on EVIL???c.EXE <> JOHN?]0;X?" + kCrLf + kStamp +
                       "EVIL???c.EXE: scanner failed, exit 1 < JOHN?]0;X?" + kCrLf);
  EXPECT_EQ(Report(),
            kStamp + "Scanner problem: EVIL???c.EXE < JOHN?]0;X? > Err=1" + kCrLf);
}

// The move program copies half the upload to the good directory and fails,
// as mv does on a full disk.
TEST_F(PipelineFlowTest, FailedMoveLeavesNoPartialCopyAndKeepsTheFileThatWasThere) {
  // Runs twice, without and with an older GOOD/TOOL.EXE; the file, the log and the list are reset
  // each time so the two passes do not see each other.
  for (const bool file_was_there : {false, true}) {
    SCOPED_TRACE(file_was_there ? "a file of that name was there" : "nothing was there");
    std::remove(C("GOOD/TOOL.EXE").c_str());
    std::remove(C("BBS/zelmor.log").c_str());
    state().UploadList.clear();
    if (file_was_there) WriteHostFile(C("GOOD/TOOL.EXE"), "accepted last week");
    AddUpload("TOOL.EXE", "the whole upload");
    // mv writes a truncated copy into GOOD and returns 1; every other program returns 0.
    runner_.answer = [&](const RecordedCall& call) -> uint16_t {
      if (call.name != "mv") return 0;
      WriteHostFile(C("GOOD/TOOL.EXE"), "the wh");
      return 1;
    };
    TestUploads(*tester_);

    // The upload in UP is untouched, and GOOD holds exactly what it held before the move.
    EXPECT_EQ(ReadHostFile(C("UP/TOOL.EXE")), "the whole upload");
    if (file_was_there) {
      EXPECT_EQ(ReadHostFile(C("GOOD/TOOL.EXE")), "accepted last week");
    } else {
      EXPECT_FALSE(HostExists(C("GOOD/TOOL.EXE")));
    }
    // No other file, partial or temporary, is left in GOOD.
    EXPECT_EQ(ListHostDirectory(C("GOOD")), file_was_there
                                                ? std::vector<std::string>{"TOOL.EXE"}
                                                : std::vector<std::string>{});
    EXPECT_EQ(Log(), kStamp + "RECEIVING : TOOL.EXE BY JOHN SMITH" + kCrLf + kStamp +
                         "NOT MOVED, move failed : TOOL.EXE < JOHN SMITH > Err=1" +
                         kCrLf);
    const std::vector<std::string> exec = Lines("ExecutionWindow");
    EXPECT_NE(std::find(exec.begin(), exec.end(), "Upload not moved, move failed, Err=1"),
              exec.end());
  }
}

TEST_F(PipelineFlowTest, MoveOverAnOlderFileOfTheSameNameReplacesIt) {
  // A successful move replaces the older file, leaves no second file, and writes no NOT MOVED
  // line.
  WriteHostFile(C("GOOD/TOOL.EXE"), "accepted last week");
  AddUpload("TOOL.EXE", "new");
  TestUploads(*tester_);
  EXPECT_EQ(ReadHostFile(C("GOOD/TOOL.EXE")), "new");
  EXPECT_EQ(ListHostDirectory(C("GOOD")), std::vector<std::string>{"TOOL.EXE"});
  EXPECT_EQ(Log(), kStamp + "RECEIVING : TOOL.EXE BY JOHN SMITH" + kCrLf);
}

// unzip reads [, ], * and ? in the archive's name as a pattern: with
// E[V]IL.ZIP and EVIL.ZIP side by side it would judge the one by the other.
TEST_F(PipelineFlowTest, NamesThatActAsPatternsOrLinksAreNotTested) {
  AddUpload("E[V]IL.ZIP");
  AddUpload("ALL*.ZIP");
  AddUpload("ONE?.EXE");
  WriteHostFile(C("OUTSIDE.TXT"), "not the board's");
  // LINK.ZIP points to a file outside the board's directories.
  ASSERT_EQ(symlink(C("OUTSIDE.TXT").c_str(), C("UP/LINK.ZIP").c_str()), 0);
  state().UploadList.push_back(UploadEntry{"LINK.ZIP", "ZIP", {}});
  TestUploads(*tester_);

  // None of the four uploads reaches a program.
  EXPECT_TRUE(runner_.calls().empty());
  for (const char* name : {"E[V]IL.ZIP", "ALL*.ZIP", "ONE?.EXE", "LINK.ZIP"}) {
    EXPECT_TRUE(HostExists(C(std::string("UP/") + name))) << name;
  }
  EXPECT_EQ(ReadHostFile(C("OUTSIDE.TXT")), "not the board's");
  EXPECT_EQ(
      Lines("ExecutionWindow"),
      (std::vector<std::string>{
          "Processing : E[V]IL.ZIP",
          "Upload not tested, wildcard in the name : E[V]IL.ZIP", "Processing : ALL*.ZIP",
          "Upload not tested, wildcard in the name : ALL*.ZIP", "Processing : ONE?.EXE",
          "Upload not tested, wildcard in the name : ONE?.EXE", "Processing : LINK.ZIP",
          "Upload not tested, symbolic link : LINK.ZIP"}));
  EXPECT_NE(Log().find("NOT TESTED, symbolic link : LINK.ZIP <> JOHN SMITH"),
            std::string::npos);
}

// What each decision records for a program that reads the outcome.
struct VerdictCase {
  // Defaults let most cases give only the first six fields.
  VerdictCase(std::string name_, std::string upload_,
              std::map<std::string, std::vector<uint16_t>> results_, VerdictKind kind_,
              std::string reason_, std::optional<std::string> detail_, bool old_ = false,
              bool unpack_ = true, std::string special_ = "")
      : name(std::move(name_)),
        upload(std::move(upload_)),
        results(std::move(results_)),
        kind(kind_),
        reason(std::move(reason_)),
        detail(std::move(detail_)),
        old(old_),
        unpack(unpack_),
        special(std::move(special_)) {}

  std::string name;
  std::string upload;
  std::map<std::string, std::vector<uint16_t>> results;
  VerdictKind kind;
  std::string reason;
  std::optional<std::string> detail;  // not compared when absent
  bool old;                           // dated before the configured year
  // When false, the extraction leaves WORK empty.
  bool unpack;
  std::string special;  // "fifo" or "link": the upload is no plain file
};

// gtest prints a parameter through PrintTo; printing the name alone keeps failure messages short.
void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

class VerdictTest : public PipelineTest,
                    public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTest, EveryDecisionIsRecorded) {
  const VerdictCase& c = GetParam();
  if (c.special.empty()) {
    AddUpload(c.upload);
  } else {
    if (c.special == "fifo") {
      ASSERT_EQ(mkfifo(C("UP/" + c.upload).c_str(), 0666), 0);
    }
    if (c.special == "link") {
      WriteHostFile(C("TARGET"), "x");
      ASSERT_EQ(symlink(C("TARGET").c_str(), C("UP/" + c.upload).c_str()), 0);
    }
    state().UploadList.push_back(UploadEntry{c.upload, "ZIP", {}});
  }
  // The date is set after the file exists, whether it came from AddUpload or from the special
  // setup.
  if (c.old) SetHostDate(C("UP/" + c.upload), 1985, 1, 1);
  results_ = c.results;
  unpack_ = c.unpack;
  TestUploads(*tester_);
  // UploadList[0] is the only entry each case adds.
  const UploadVerdict& verdict = state().UploadList[0].verdict;
  EXPECT_EQ(verdict.kind, c.kind);
  EXPECT_EQ(verdict.reason, c.reason);
  if (c.detail) {
    EXPECT_EQ(verdict.detail, *c.detail);
  }
}

using R = std::map<std::string, std::vector<uint16_t>>;
INSTANTIATE_TEST_SUITE_P(
    Decisions, VerdictTest,
    ::testing::Values(VerdictCase{"SoundArchive", "GAME.ZIP", R{{"unzip", {11, 0}}},
                                  VerdictKind::kPass, "", ""},
                      VerdictCase{"SoundTextFile", "README.TXT", R{}, VerdictKind::kPass,
                                  "", ""},
                      VerdictCase{"DamagedArchive", "GAME.ZIP", R{{"unzip", {11, 2}}},
                                  VerdictKind::kFail, "archive", "exit 2"},
                      VerdictCase{"DeviceNamedEntry", "GAME.ZIP", R{{"unzip", {0}}},
                                  VerdictKind::kFail, "device", std::nullopt},
                      VerdictCase{"VirusInTheTree", "GAME.ZIP",
                                  R{{"unzip", {11, 0}}, {"clamscan", {1}}},
                                  VerdictKind::kFail, "virus", "work directory"},
                      VerdictCase{"VirusInTheWholeArchive", "GAME.ZIP",
                                  R{{"unzip", {11, 0}}, {"clamscan", {0, 1}}},
                                  VerdictKind::kFail, "virus", "exit 1"},
                      VerdictCase{"VirusInAProgramFile", "TOOL.EXE", R{{"clamscan", {1}}},
                                  VerdictKind::kFail, "virus", "exit 1"},
                      VerdictCase{"OldArchive", "GAME.ZIP", R{{"unzip", {11, 0}}},
                                  VerdictKind::kFail, "date", "", true},
                      VerdictCase{"NothingUnpacked", "GAME.ZIP", R{{"unzip", {11, 0}}},
                                  VerdictKind::kFail, "empty", "", false, false},
                      VerdictCase{"BlankInTheName", "A B.ZIP", R{},
                                  VerdictKind::kUntested, "name", std::nullopt},
                      VerdictCase{"WildcardInTheName", "E[V]IL.ZIP", R{},
                                  VerdictKind::kUntested, "name", std::nullopt},
                      VerdictCase{"SymbolicLink", "LINK.ZIP", R{}, VerdictKind::kUntested,
                                  "link", std::nullopt, false, true, "link"},
                      VerdictCase{"Fifo", "PIPE.ZIP", R{}, VerdictKind::kUntested,
                                  "unreadable", std::nullopt, false, true, "fifo"}),
    [](const ::testing::TestParamInfo<VerdictCase>& param_info) {
      // Instance names come from the cases, so each must be a distinct name that gtest accepts.
      return param_info.param.name;
    });

// Which head step a suffix chooses, slot by slot.
struct DispatchCase {
  std::string upload;
  std::array<std::string, 4> suffixes;
  std::string first_program;  // the first program started
};

class DispatchTest : public PipelineTest,
                     public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, SuffixChoosesTheHeadStep) {
  const DispatchCase& c = GetParam();
  // Four suffixes are configured, and the slot programs are renamed one to four, so the first
  // recorded call names the slot chosen.
  state().config.ArchiverSuffix = c.suffixes;
  state().config.ArchiverProgram = {"one", "two", "three", "four"};
  AddUpload(c.upload);
  // Each slot program gets the same codes, so only the choice of slot differs between cases.
  results_["one"] = results_["two"] = results_["three"] = results_["four"] = {11, 0};
  TestUploads(*tester_);
  ASSERT_FALSE(runner_.calls().empty());
  EXPECT_EQ(runner_.calls()[0].name, c.first_program);
}

// A duplicate LZH selects slot two, lower-case "a.arc" matches ARC, EXE in slot four is unpacked
// rather than scanned, a name with no dot goes to slot four, and TXTX does not match .TXT.
INSTANTIATE_TEST_SUITE_P(
    Slots, DispatchTest,
    ::testing::Values(DispatchCase{"A.LZH", {"ZIP", "LZH", "ARJ", "ARC"}, "two"},
                      DispatchCase{"a.arc", {"ZIP", "LZH", "ARJ", "ARC"}, "four"},
                      DispatchCase{"A.LZH", {"ZIP", "LZH", "LZH", "ARC"}, "two"},
                      DispatchCase{"A.EXE", {"ZIP", "LZH", "ARJ", "EXE"}, "four"},
                      DispatchCase{"A.EXE", {"ZIP", "LZH", "ARJ", "ARC"}, "clamscan"},
                      DispatchCase{"ARCHIVE", {"ZIP", "LZH", "ARJ", "ARC"}, "four"},
                      DispatchCase{"A.TXT", {"ZIP", "LZH", "ARJ", "TXTX"}, "clamscan"}));

}  // namespace
}  // namespace zelm
