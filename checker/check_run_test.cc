/*
 * Exercises CheckUploads end to end with the real host file services in a temporary directory and
 * a fake runner that records every call and answers by program name. SetUp builds the services, a
 * configuration with one ZIP archiver and a scanner, and the runner's default answers; Check gives
 * each run a fresh workspace and calls CheckUploads with them. Each test sets the runner's answers
 * and the options, then checks the verdicts, where the upload ended up, what text reached the
 * programs, and the log.
 */
#include "checker/check_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/child_confinement.h"
#include "platform/drive_table.h"
#include "platform/host_files.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_output_handles.h"
#include "platform/testing/fake_program_runner.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// A name no command line may carry: blanks, brackets, quotes, a $( ).
const std::string kName = "My Game (v2) 'x' $(id).zip";

// The real file services in a temporary directory (C: is the host root),
// with a runner that starts nothing and answers as told: the ZIP lister
// finds no device name, the extraction leaves a file in the work directory.
class CheckRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"FILES", "BAD", "GOOD"}) {
      ASSERT_EQ(mkdir(temp_.Join(dir).c_str(), 0700), 0);
    }
    WriteHostFile(temp_.Join("FILES/" + kName), "archive bytes");
    DriveTable drives;
    drives.Map(3, "/");
    std::string error;
    fs_ = PosixDosFileSystem::Start(drives, &error);
    ASSERT_NE(fs_, nullptr) << error;
    fileutil_ = std::make_unique<FileUtil>(*fs_, handles_);
    config_.DateYear = "1990";
    config_.BannerFile = "NONE";
    config_.ScannerProgram = "scanner";
    config_.ArchiverSuffix[0] = "zip";
    config_.ArchiverProgram[0] = "unzip";
    config_.ArchiverOptions[0] = "-o";
    clock_.SetLocalNow(DosDateTime{2026, 12, 12, 22, 0, 0});
    // The listing call (its text holds " -v ") always gets 11, so archiver_result_ steers only the
    // extraction call. The lambda reads workspace_ when it is called, and Check sets workspace_
    // before CheckUploads starts, so README.TXT lands in the current run's work directory.
    runner_.answer = [this](const RecordedCall& call) -> uint16_t {
      if (call.name == "unzip" && call.text.find(" -v ") != std::string::npos) return 11;
      if (call.name == "unzip") {
        WriteHostFile(workspace_ + "/work/README.TXT", "unpacked\n");
        return archiver_result_;
      }
      if (call.name == "scanner") return scanner_result_;
      return 0;
    };
  }

  // Each run in a workspace of its own, as zelmcheck makes one per run.
  CheckRun Check(const CheckOptions& options,
                 const ConfinementStatus* confinement = nullptr) {
    // ++runs_ gives WS1, WS2 and so on, so a second Check in one test gets a new empty directory,
    // as CheckUploads expects; a reused name would make mkdir fail here.
    workspace_ = temp_.Join("WS" + std::to_string(++runs_));
    EXPECT_EQ(mkdir(workspace_.c_str(), 0700), 0);
    // nested stays null, so no archive inside an archive is looked into.
    CheckServices services{*fs_, runner_, clock_, *fileutil_, files_, fs_->drives()};
    services.confinement = confinement;
    return CheckUploads(options, config_, workspace_, services);
  }

  TempDir temp_;
  std::unique_ptr<PosixDosFileSystem> fs_;
  FakeOutputHandles handles_;
  std::unique_ptr<FileUtil> fileutil_;
  FakeClock clock_;
  PosixHostFiles files_;
  FakeProgramRunner runner_;
  Configuration config_;
  std::string workspace_;
  int runs_ = 0;
  uint16_t archiver_result_ = 0;
  uint16_t scanner_result_ = 0;
};

TEST_F(CheckRunTest, VerdictsAndWhereTheUploadEnds) {
  struct Case {
    const char* what;
    uint16_t archiver, scanner;
    bool bad_dir;
    VerdictKind kind;
    bool in_place, in_bad;
  };
  // in_place and in_bad say where the upload should be afterwards. With a bad directory, a failed
  // upload stays held there and a passed one is moved back; without one, the upload never leaves
  // FILES.
  const std::vector<Case> cases = {
      {"sound, left alone", 0, 0, false, VerdictKind::kPass, true, false},
      {"sound, held and put back", 0, 0, true, VerdictKind::kPass, true, false},
      {"damaged, left alone", 2, 0, false, VerdictKind::kFail, true, false},
      {"damaged, held in bad", 2, 0, true, VerdictKind::kFail, false, true},
      {"archiver not started, held in bad", 0xFFFF, 0, true, VerdictKind::kFail, false,
       true},
      {"infected, held in bad", 0, 1, true, VerdictKind::kFail, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string upload = temp_.Join("FILES/" + kName);
    archiver_result_ = c.archiver;
    scanner_result_ = c.scanner;
    CheckOptions options;
    options.files = {upload};
    if (c.bad_dir) options.bad_dir = temp_.Join("BAD");
    const CheckRun run = Check(options);
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.results[0].verdict.kind, c.kind);
    EXPECT_EQ(run.results[0].trouble, "");
    EXPECT_EQ(HostExists(upload), c.in_place);
    EXPECT_EQ(HostExists(temp_.Join("BAD/" + kName)), c.in_bad);
    // moved_to is filled in only while the upload stays held in the bad directory; a passed upload
    // that was put back reports no move.
    EXPECT_EQ(run.results[0].moved_to, c.in_bad ? temp_.Join("BAD/" + kName) : "");
    // Back where it was, for the next case.
    if (c.in_bad) {
      // Every case uses the same upload, so a held one is renamed back to FILES before the next
      // case runs.
      ASSERT_EQ(rename(temp_.Join("BAD/" + kName).c_str(), upload.c_str()), 0);
    }
    // Whatever the verdict, the bytes are unchanged, because only the copy in the workspace is
    // unpacked.
    EXPECT_EQ(ReadHostFile(upload), "archive bytes");
  }
}

// Confinement required where the kernel has none: nothing is started,
// nothing held, and the log says why.
TEST_F(CheckRunTest, RequiredConfinementWithoutLandlockTestsNothing) {
  const std::string upload = temp_.Join("FILES/" + kName);
  CheckOptions options;
  options.files = {upload};
  options.bad_dir = temp_.Join("BAD");
  options.log_path = temp_.Join("check.log");
  // With abi 0 this run expects a refusal. The same mode with abi 4, checked below, expects the
  // run to go ahead.
  const ConfinementStatus none{ConfineMode::kRequire, 0};
  const CheckRun run = Check(options, &none);
  EXPECT_NE(run.error.find("children cannot be confined"), std::string::npos)
      << run.error;
  EXPECT_TRUE(run.results.empty());
  // No recorded call shows that the refusal comes before any program is started.
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(ReadHostFile(upload), "archive bytes");
  EXPECT_FALSE(HostExists(temp_.Join("BAD/" + kName)));
  EXPECT_NE(ReadHostFile(temp_.Join("check.log"))
                .find("CHILDREN NOT CONFINED : the kernel has no Landlock "
                      "(ZELM_CONFINE=require); no upload tested"),
            std::string::npos);

  // With Landlock there, the same run goes on.
  const ConfinementStatus there{ConfineMode::kRequire, 4};
  // The runner's recorded calls now hold this second run's starts.
  EXPECT_EQ(Check(options, &there).error, "");
  EXPECT_FALSE(runner_.calls().empty());
}

// Every program sees the copy's name; the caller's name reaches none.
TEST_F(CheckRunTest, NoProgramSeesTheUploadName) {
  CheckOptions options;
  // The missing file gets no copy, so no program is ever given its name; it still counts as upload
  // 2 for numbering.
  options.files = {temp_.Join("FILES/" + kName), temp_.Join("FILES/missing.zip")};
  const CheckRun run = Check(options);
  ASSERT_EQ(run.results.size(), 2u);
  EXPECT_EQ(run.results[0].verdict.kind, VerdictKind::kPass);
  EXPECT_EQ(run.results[1].verdict.kind, VerdictKind::kUntested);
  EXPECT_EQ(run.results[1].verdict.reason, "unreadable");
  ASSERT_FALSE(runner_.calls().empty());
  bool saw_copy = false;
  for (const RecordedCall& call : runner_.calls()) {
    EXPECT_EQ(call.text.find("Game"), std::string::npos) << call.name << call.text;
    EXPECT_EQ(call.text.find("missing"), std::string::npos) << call.name << call.text;
    // SnapshotName(1, ".zip") gives "U1.ZIP", the only name the programs should see.
    if (call.text.find("U1.ZIP") != std::string::npos) saw_copy = true;
  }
  EXPECT_TRUE(saw_copy);
}

// Moves asked for go where they are told and never overwrite.
TEST_F(CheckRunTest, GoodDirAndATakenName) {
  WriteHostFile(temp_.Join("GOOD/" + kName), "an older upload");
  CheckOptions options;
  options.files = {temp_.Join("FILES/" + kName)};
  options.good_dir = temp_.Join("GOOD");
  options.bad_dir = temp_.Join("BAD");
  const CheckRun run = Check(options);
  ASSERT_EQ(run.results.size(), 1u);
  EXPECT_EQ(run.results[0].verdict.kind, VerdictKind::kPass);
  // The name was already taken in GOOD, so the move chose kName + ".1" and left the older file as
  // it was.
  EXPECT_EQ(run.results[0].moved_to, temp_.Join("GOOD/" + kName + ".1"));
  EXPECT_EQ(ReadHostFile(temp_.Join("GOOD/" + kName)), "an older upload");
  EXPECT_EQ(ReadHostFile(temp_.Join("GOOD/" + kName + ".1")), "archive bytes");
  // The upload was held in BAD and moved to GOOD from there, so it is in neither FILES nor BAD.
  EXPECT_FALSE(HostExists(temp_.Join("FILES/" + kName)));
  EXPECT_FALSE(HostExists(temp_.Join("BAD/" + kName)));
}

// A rejection names the scanner's finding as the caller knows the file, or
// says that a child ran out of time; nothing names the private directory.
TEST_F(CheckRunTest, DetailNamesTheFindingOrTheTimeLimit) {
  struct Case {
    const char* what;
    bool walk_finds, whole_finds, archiver_times_out;
    std::string reason, detail;
  };
  const std::vector<Case> cases = {
      {"found in the work tree", true, false, false, "virus",
       "README.TXT: Eicar-Test FOUND"},
      {"found in the whole archive", false, true, false, "virus",
       kName + ": Eicar-Test FOUND"},
      {"the archiver out of time", false, false, true, "archive", "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scanner is called once on the whole copy (its text names U1.ZIP) and once on the work
    // tree. The expected details show the private paths turned into README.TXT or the caller's
    // kName.
    runner_.output = [&](const RecordedCall& call) -> std::string {
      if (call.name != "scanner") return "unzip: some words of its own\n";
      const bool whole = call.text.find("U1.ZIP") != std::string::npos;
      if (whole && c.whole_finds) {
        return workspace_ + "/in/U1.ZIP: Eicar-Test FOUND\n";
      }
      if (!whole && c.walk_finds) {
        return workspace_ + "/work/README.TXT: Eicar-Test FOUND\n" + workspace_ +
               "/work/OTHER.TXT: OK\n";
      }
      return "";
    };
    // Only the extraction call times out, never the listing call.
    runner_.times_out = [&](const RecordedCall& call) {
      return c.archiver_times_out && call.name == "unzip" &&
             call.text.find(" -v ") == std::string::npos;
    };
    // Keeps the default answers, so that only the scanner's exit code is replaced for this case.
    const auto usual = runner_.answer;
    runner_.answer = [&](const RecordedCall& call) -> uint16_t {
      if (call.name != "scanner") return usual(call);
      const bool whole = call.text.find("U1.ZIP") != std::string::npos;
      return (whole ? c.whole_finds : c.walk_finds) ? 1 : 0;
    };
    CheckOptions options;
    options.files = {temp_.Join("FILES/" + kName)};
    const CheckRun run = Check(options);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.results[0].verdict.kind, VerdictKind::kFail);
    EXPECT_EQ(run.results[0].verdict.reason, c.reason);
    EXPECT_EQ(run.results[0].verdict.detail, c.detail);
    // Every child's output is expected to go through a sink, so none may be null.
    for (ChildOutputSink* sink : runner_.sinks()) {
      EXPECT_NE(sink, nullptr) << "no child's output passes through";
    }
    // Putting the default back means the next case saves the original, not this case's wrapper
    // that holds a reference to c.
    runner_.answer = usual;
  }
}

}  // namespace
}  // namespace zelm
