/*
 * Sets up a run and judges its uploads, for zelmor's own run or headless through HeadlessTester.
 * Judge calls BeginRun, refills UploadList, runs JudgeUploads and then ReturnToStart; JudgeUploads
 * adds the time-out detail to each verdict the pipeline left. The headless parts show and send
 * nothing, drop children's output that has no sink of its own, and move uploads in-process between
 * the given places.
 */
#include "tester/judge.h"

#include <utility>

#include "platform/caller_line.h"
#include "platform/console.h"
#include "platform/dos_text.h"
#include "platform/screen.h"
#include "platform/upload_mover.h"
#include "tester/child_watch.h"
#include "tester/pipeline.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/tester_state.h"
#include "tester/uploads.h"
#include "tester/verdicts.h"

namespace zelm {
namespace {

// What was concluded, with the children's doings: a rejection that a child
// out of time decided says so, unless the scanner named its finding.
void AddTimeLimit(UploadEntry& upload) {
  UploadVerdict& verdict = upload.verdict;
  const UploadNotes& notes = upload.notes;
  // Only a failure decided while a child was out of time gets "timed out" as its detail; a virus
  // verdict keeps its own detail when the scanner named findings.
  if (verdict.kind != VerdictKind::kFail || !notes.timed_out) return;
  if (verdict.reason == kReasonVirus && !notes.findings.empty()) return;
  verdict.detail = "timed out";
}

class NoConsole : public Console {
 public:
  void Write(std::string_view) override {}
};

class NoLine : public ByteSink {
 public:
  // Offers nothing to any caller: every byte is reported lost.
  Offer WriteByte(uint8_t, int64_t) override { return Offer::kLost; }
};

// Takes what a child writes and lets none of it through.
class DropOutput : public ChildOutputSink {
 public:
  void ChildWrote(std::string_view) override {}
  bool DiscardsAll() const override { return true; }
};

// Children's output goes where the tester asks (the scanner's to its
// findings), or nowhere: a headless run's standard output is its caller's.
class HeadlessRunner : public ProgramRunner {
 public:
  explicit HeadlessRunner(ProgramRunner& inner) : inner_(inner) {}

  ProgramResult Run(const ProgramCall& call) override {
    DropOutput dropped;
    ProgramCall passed = call;
    // A sink the call already has, such as the scanner's findings, is kept; dropped lives only
    // until inner_.Run returns.
    if (passed.output == nullptr) passed.output = &dropped;
    return inner_.Run(passed);
  }

 private:
  ProgramRunner& inner_;
};

// Carries out the pipeline's moves between the run's own directories
// itself: no program, no PATH needed.
class HeadlessMover : public UploadMover {
 public:
  HeadlessMover(DosFileSystem& fs, HostFiles& files) : fs_(fs), files_(files) {}

  uint16_t Move(std::string_view dos_file, std::string_view dos_directory) override {
    const std::string file = fs_.HostPath(dos_file).value_or("");
    const std::string directory = fs_.HostPath(dos_directory).value_or("");
    // A DOS path with no host path becomes empty and fails here; as with a failed move program, 1
    // comes back, and 0 only when MoveInto succeeds.
    if (file.empty() || directory.empty() ||
        files_.Look(file).kind != HostFileKind::kRegular) {
      return 1;
    }
    std::string moved_to, error;
    return files_.MoveInto(file, directory, &moved_to, &error) ? 0 : 1;
  }

 private:
  DosFileSystem& fs_;
  HostFiles& files_;
};

TesterState HeadlessState(const Configuration& config, const HeadlessPlaces& places,
                          bool banner) {
  TesterState state;
  state.config = config;
  state.config.DownloadPath = places.download;
  state.config.WorkPath = places.work;
  state.config.MovePath = places.download;  // a good upload stays: the caller decides
  state.config.BadPath = places.bad;
  // "NONE" turns the report file off, as the report code checks for that word.
  state.config.ReportFile = "NONE";
  // The mover service moves; no move program runs.
  state.config.MoveProgram.clear();
  state.config.MoveOptions.clear();
  if (!banner) state.config.BannerFile = "NONE";
  state.PortAddress = 0;
  state.LocalMode = true;
  state.LogFilePath = places.log;
  return state;
}

}  // namespace

void BeginRun(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  s.StartDrive = fs.CurrentDrive();
  s.StartDir.clear();
  // Kept so ReturnToStart can come back here; a directory that cannot be read falls back to the
  // root.
  if (fs.GetCurrentDirectory(0, &s.StartDir) != kDosOk) s.StartDir = "\\";
  // Upper case lets slot lookups compare suffixes exactly: a configured "zip" then matches "ZIP".
  for (std::string& suffix : s.config.ArchiverSuffix) suffix = AsciiUpperCase(suffix);
  const DosDateTime now = t.services.clock.LocalNow();
  s.Run = RunStamp{now.year, now.month, now.day, now.hour, now.minute};
  DerivePathDrives(t);
}

std::vector<UploadJudgement> JudgeUploads(Tester& t) {
  TestUploads(t);
  std::vector<UploadJudgement> judgements;
  for (UploadEntry& upload : t.state.UploadList) {
    // Runs after the whole pipeline, so it sees each final verdict; judgements keep UploadList's
    // order.
    AddTimeLimit(upload);
    judgements.push_back(UploadJudgement{upload.name, upload.verdict, upload.notes});
  }
  return judgements;
}

struct HeadlessTester::Parts {
  // Members are built in declaration order, not in the order written below: console, screen,
  // caller and watched must come before tester, which holds references to them. Parts sits behind
  // a unique_ptr, so the addresses given to watched and tester stay fixed.
  Parts(const Configuration& config, const HeadlessPlaces& places, bool banner,
        HeadlessServices services)
      : screen(nullptr, "", ""),
        caller(std::make_unique<NoLine>(), services.clock),
        headless(services.runner),
        watched(headless),
        mover(services.fs, services.files),
        tester{HeadlessState(config, places, banner),
               TesterServices{services.fs, screen, console, caller, watched,
                              services.clock, services.fileutil, services.entries,
                              nullptr, services.nested}} {
    // A child out of time is logged as zelmor logs it.
    watched.Attach(&tester);
    tester.services.mover = &mover;
    tester.services.confinement = services.confinement;
  }

  NoConsole console;
  Screen screen;
  CallerLine caller;
  HeadlessRunner headless;
  WatchedRunner watched;
  HeadlessMover mover;
  Tester tester;
};

HeadlessTester::HeadlessTester(const Configuration& config, const HeadlessPlaces& places,
                               bool banner, HeadlessServices services)
    : parts_(std::make_unique<Parts>(config, places, banner, services)) {}

// Defaulted here, where Parts is complete, because unique_ptr's deleter needs the full type.
HeadlessTester::~HeadlessTester() = default;

std::vector<UploadJudgement> HeadlessTester::Judge(
    const std::vector<HeadlessUpload>& uploads) {
  Tester& t = parts_->tester;
  // Each Judge call starts afresh: a new run stamp, and UploadList cleared so earlier uploads are
  // not judged again.
  BeginRun(t);
  t.state.UploadList.clear();
  for (const HeadlessUpload& upload : uploads) {
    t.state.UploadList.push_back(
        UploadEntry{upload.name, UploadSuffix(upload.name), {}, {}, upload.shown_name});
  }
  std::vector<UploadJudgement> judgements = JudgeUploads(t);
  ReturnToStart(t);
  return judgements;
}

// The line goes to places.log, the state's log file path.
void HeadlessTester::Log(std::string_view line) { AppendLogLine(parts_->tester, line); }

}  // namespace zelm
