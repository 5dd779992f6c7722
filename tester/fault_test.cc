// Faults of the board around the tester: a configuration directory it may
// not write, a good or bad directory that is missing, a move program that
// fails, a scanner that is not there, and the tester killed in the middle of
// a batch. After each: the run completes (or, killed, the next one does), no
// upload is lost (each is in exactly one of the download, good and bad
// directories), and the work directory is empty after the next run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tester/hostile_test_support.h"

namespace zelm {
namespace {

using hostile::HostileBoard;
using hostile::ScanRun;
using Lines = std::vector<std::string>;

void MakeInfected(HostileBoard& b, const std::string& upload) {
  board::WriteZip(b.Path("UP/" + upload),
                  {{"README.TXT", "hello\n"}, {"EICAR.COM", board::kEicar}});
}

// Each upload lies in exactly one of the download, good and bad
// directories, and nowhere else on the board.
void ExpectNoUploadLost(const HostileBoard& b, const Lines& uploads) {
  for (const std::string& upload : uploads) {
    const std::string place = b.Place(upload);
    EXPECT_TRUE(place == "UP" || place == "GOOD" || place == "BAD")
        << upload << " is in: \"" << place << "\"";
  }
}

void ExpectCompleted(const hostile::RunOutcome& outcome) {
  ASSERT_FALSE(outcome.hung) << "zelmor did not finish";
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.exit_code, 0);
}

// --- The configuration directory cannot be written ---------------------------

struct LogCase {
  std::string name;
  // Makes the log and the report impossible to write.
  void (*deny)(HostileBoard&);
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class LogNotWritable : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogNotWritable, RunCompletesAndUploadsAreStillMoved) {
  HostileBoard b;
  b.MakeSound("CLEAN.ZIP");
  MakeInfected(b, "VIRUS.ZIP");
  board::WriteZip(b.Path("UP/BROKEN.ZIP"), {{"A.TXT", "damaged", 0100644, true}});
  b.HandOverToNobody();
  GetParam().deny(b);
  const hostile::Snapshot before = b.Take();

  ExpectCompleted(b.Run({"CLEAN.ZIP", "VIRUS.ZIP", "BROKEN.ZIP"}));
  EXPECT_EQ(b.Place("CLEAN.ZIP"), "GOOD");
  EXPECT_EQ(b.Place("VIRUS.ZIP"), "BAD");
  EXPECT_EQ(b.Place("BROKEN.ZIP"), "BAD");
  // Nothing could be written there: the log and the report are unchanged.
  const Lines uploads = {"CLEAN.ZIP", "VIRUS.ZIP", "BROKEN.ZIP"};
  hostile::Snapshot after = b.Take();
  for (const char* file : {"BBS/zelmor.log", "BBS/REPORT.TXT"}) {
    EXPECT_EQ(before.count(file) ? before.at(file) : "",
              after.count(file) ? after[file] : "")
        << file;
  }
  EXPECT_EQ(HostileBoard::Changes(before, after, uploads), Lines{});
  EXPECT_EQ(b.WorkTree(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogNotWritable,
    ::testing::Values(LogCase{"DirectoryReadOnlyAndNoLogYet",
                              [](HostileBoard& b) {
                                unlink(b.Path("BBS/zelmor.log").c_str());
                                unlink(b.Path("BBS/REPORT.TXT").c_str());
                                ASSERT_EQ(chmod(b.Path("BBS").c_str(), 0555), 0);
                              }},
                      LogCase{
                          "LogAndReportReadOnly",
                          [](HostileBoard& b) {
                            ASSERT_EQ(chmod(b.Path("BBS/zelmor.log").c_str(), 0444), 0);
                            ASSERT_EQ(chmod(b.Path("BBS/REPORT.TXT").c_str(), 0444), 0);
                          }}),
    [](const ::testing::TestParamInfo<LogCase>& param_info) {
      return param_info.param.name;
    });

// --- The good or the bad directory is missing --------------------------------

struct MissingCase {
  std::string directory;  // "GOOD" or "BAD"
  bool infected;          // uploads that go there
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.directory; }

class DestinationMissing : public ::testing::TestWithParam<MissingCase> {};

// The move fails: both uploads stay in the download directory, and nothing
// takes the missing directory's name.
TEST_P(DestinationMissing, UploadsStayInTheDownloadDirectory) {
  const MissingCase& c = GetParam();
  HostileBoard b;
  const Lines uploads = {"FIRST.ZIP", "SECOND.ZIP"};
  for (const std::string& upload : uploads) {
    if (c.infected) {
      MakeInfected(b, upload);
    } else {
      b.MakeSound(upload);
    }
  }
  ASSERT_EQ(rmdir(b.Path(c.directory).c_str()), 0);
  b.HandOverToNobody();
  const hostile::Snapshot before = b.Take();

  // Whether the run goes on or refuses to start is the tester's choice; it
  // ends either way.
  const hostile::RunOutcome outcome = b.Run(uploads);
  ASSERT_FALSE(outcome.hung) << "zelmor did not finish";
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  for (const std::string& upload : uploads) EXPECT_EQ(b.Place(upload), "UP") << upload;
  EXPECT_FALSE(HostExists(b.Path(c.directory)));
  EXPECT_EQ(HostileBoard::Changes(before, b.Take(), uploads), Lines{});
  EXPECT_EQ(b.WorkTree(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Cases, DestinationMissing,
                         ::testing::Values(MissingCase{"GOOD", false},
                                           MissingCase{"BAD", true}),
                         [](const ::testing::TestParamInfo<MissingCase>& param_info) {
                           return param_info.param.directory;
                         });

// --- Copies a killed run left half made ---------------------------------------

// A run killed while it copied an upload across file systems left a file
// under the copy's temporary name; the next run removes it before any
// upload is tested, and leaves alone the copy of a run still going.
TEST(KilledCopies, GoAtTheStartOfTheNextRun) {
  HostileBoard b;
  b.MakeSound("CLEAN.ZIP");
  // No process has this id (above the kernel's largest).
  const std::string gone = ".zelmor-copy-4194305-0";
  const std::string going = ".zelmor-copy-" + std::to_string(getpid()) + "-0";
  for (const char* dir : {"GOOD", "BAD"}) {
    WriteHostFile(b.Path(std::string(dir) + "/" + gone), "half a copy");
    WriteHostFile(b.Path(std::string(dir) + "/" + going), "a copy being made");
  }
  b.HandOverToNobody();
  ExpectCompleted(b.Run({"CLEAN.ZIP"}));
  EXPECT_EQ(b.Place("CLEAN.ZIP"), "GOOD");
  for (const char* dir : {"GOOD", "BAD"}) {
    SCOPED_TRACE(dir);
    EXPECT_FALSE(HostExists(b.Path(std::string(dir) + "/" + gone)));
    EXPECT_TRUE(HostExists(b.Path(std::string(dir) + "/" + going)));
  }
}

// --- The move program fails ----------------------------------------------------

TEST(MoveProgramFails, UploadsStayAndAreMovedByTheNextRun) {
  HostileBoard b;
  b.MakeSound("CLEAN.ZIP");
  MakeInfected(b, "VIRUS.ZIP");
  std::vector<std::string> config = HostileBoard::Configuration();
  config[ConfigLine("MoveProgram")] = "failmv";
  b.Configure(config);
  const Lines uploads = {"CLEAN.ZIP", "VIRUS.ZIP"};

  ExpectCompleted(b.Run(uploads));
  EXPECT_EQ(b.Place("CLEAN.ZIP"), "UP");
  EXPECT_EQ(b.Place("VIRUS.ZIP"), "UP");
  EXPECT_EQ(b.WorkTree(), Lines{});
  // Both were tried, each to its own place.
  Lines moves;
  for (const hostile::Event& event : b.Events()) {
    if (event.kind == "move") moves.push_back(event.text);
  }
  EXPECT_EQ(moves, (Lines{b.Path("UP/CLEAN.ZIP") + " " + b.Path("GOOD"),
                          b.Path("UP/VIRUS.ZIP") + " " + b.Path("BAD")}));

  b.Configure(HostileBoard::Configuration());
  ExpectCompleted(b.Run(uploads));
  EXPECT_EQ(b.Place("CLEAN.ZIP"), "GOOD");
  EXPECT_EQ(b.Place("VIRUS.ZIP"), "BAD");
  EXPECT_EQ(b.WorkTree(), Lines{});
}

// --- The scanner is missing ------------------------------------------------------

TEST(ScannerMissing, EveryUploadFailsItsScanAndGoesBad) {
  HostileBoard b;
  b.MakeSound("CLEAN.ZIP");
  WriteHostFile(b.Path("UP/CLEAN.EXE"), "MZ a clean program");
  std::vector<std::string> config = HostileBoard::Configuration();
  config[ConfigLine("ScannerProgram")] = "C:\\BIN\\NOSCAN";
  b.Configure(config);

  ExpectCompleted(b.Run({"CLEAN.ZIP", "CLEAN.EXE"}));
  EXPECT_EQ(b.Place("CLEAN.ZIP"), "BAD");
  EXPECT_EQ(b.Place("CLEAN.EXE"), "BAD");
  for (const std::string upload : {"CLEAN.ZIP", "CLEAN.EXE"}) {
    const Lines lines = board::LinesAbout(b.Log(), upload);
    const std::string head = "SCAN Error on " + upload + " <> ";
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.rfind(head, 0) == 0; }),
        lines.end())
        << ::testing::PrintToString(lines);
  }
  EXPECT_EQ(b.WorkTree(), Lines{});
}

// --- Killed in the middle of a batch ----------------------------------------

class KilledInTheMiddle : public ::testing::TestWithParam<std::string> {};

// zelmor is killed with SIGKILL while the scanner, the extraction or the
// move of the third of five uploads is running; then the BBS runs it for the
// next caller's upload and the three that were left.
TEST_P(KilledInTheMiddle, NoUploadLostAndTheNextRunStartsClean) {
  const std::string& stage = GetParam();
  HostileBoard b;
  const Lines batch = {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP", "FOUR.ZIP", "FIVE.ZIP"};
  for (const std::string& upload : batch) {
    b.MakeSound(upload, upload.substr(0, upload.find('.')) + ".TXT");
  }
  std::vector<std::string> config = HostileBoard::Configuration();
  config[ConfigLine("ArchiverProgram1")] = "recunzip";
  b.Configure(config);
  // Each archive is scanned twice, in the work tree and as a whole: the
  // third upload's walk is the fifth scanner start.
  b.BlockAt(stage, stage == "scan" ? 5 : 3);
  b.HandOverToNobody();
  const hostile::Snapshot before = b.Take();

  const pid_t pid = b.Start(batch);
  ASSERT_GT(pid, 0);
  const bool blocked = b.WaitUntilBlocked();
  hostile::KillGroup(pid);
  ASSERT_TRUE(blocked) << "the third upload's " << stage << " never started";

  ExpectNoUploadLost(b, batch);
  EXPECT_EQ(b.Place("ONE.ZIP"), "GOOD");
  EXPECT_EQ(b.Place("TWO.ZIP"), "GOOD");
  for (const std::string upload : {"THREE.ZIP", "FOUR.ZIP", "FIVE.ZIP"}) {
    EXPECT_EQ(b.Place(upload), "UP") << upload;
  }

  b.Unblock();
  b.ForgetEvents();
  b.MakeSound("NEXT.ZIP", "NEXT.TXT");
  b.HandOverToNobody();
  const Lines next_batch = {"NEXT.ZIP", "THREE.ZIP", "FOUR.ZIP", "FIVE.ZIP"};
  ExpectCompleted(b.Run(next_batch));
  Lines all = batch;
  all.push_back("NEXT.ZIP");
  for (const std::string& upload : all) EXPECT_EQ(b.Place(upload), "GOOD") << upload;
  // The next caller's upload was judged on its own files only.
  const std::vector<ScanRun> all_scans = hostile::ScansOf(b.Events(), "NEXT.ZIP");
  ASSERT_EQ(all_scans.size(), 2u);
  EXPECT_EQ(all_scans[1].directory, b.Path("UP"));
  const std::vector<ScanRun> scans = hostile::InWork(b.Work(), all_scans);
  ASSERT_EQ(scans.size(), 1u);
  EXPECT_EQ(scans[0].directory, b.Work());
  EXPECT_EQ(scans[0].names, Lines{"NEXT.TXT"});
  EXPECT_EQ(scans[0].result, 0);
  EXPECT_EQ(b.WorkTree(), Lines{});
  EXPECT_EQ(HostileBoard::Changes(before, b.Take(), all), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Stages, KilledInTheMiddle,
                         ::testing::Values("extract", "scan", "move"),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           return param_info.param;
                         });

}  // namespace
}  // namespace zelm
