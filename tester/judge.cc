#include "tester/judge.h"

#include <utility>

#include "platform/caller_line.h"
#include "platform/console.h"
#include "platform/dos_text.h"
#include "platform/screen.h"
#include "tester/child_watch.h"
#include "tester/pipeline.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/tester_state.h"
#include "tester/uploads.h"
#include "tester/verdicts.h"

namespace zelm {
namespace {

// The move program of a headless run: moves between its own directories
// are done in-process (no program, no PATH needed).
constexpr std::string_view kInProcessMove = "zelmcheck-move";

// What was concluded, with the children's doings: a rejection that a child
// out of time decided says so, unless the scanner named its finding.
void AddTimeLimit(UploadEntry& upload) {
  UploadVerdict& verdict = upload.verdict;
  const UploadNotes& notes = upload.notes;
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
// The pipeline's moves, " <upload> <directory> ", are carried out here.
class HeadlessRunner : public ProgramRunner {
 public:
  HeadlessRunner(ProgramRunner& inner, DosFileSystem& fs, HostFiles& files)
      : inner_(inner), fs_(fs), files_(files) {}

  uint16_t RunProgram(std::string_view name, std::string_view argument_text) override {
    if (name == kInProcessMove) return Move(argument_text);
    DropOutput dropped;
    inner_.SetOutputSink(sink_ != nullptr ? sink_ : &dropped);
    const uint16_t result = inner_.RunProgram(name, argument_text);
    inner_.SetOutputSink(nullptr);
    return result;
  }

  uint16_t RunCommand(std::string_view command_text) override {
    DropOutput dropped;
    inner_.SetOutputSink(sink_ != nullptr ? sink_ : &dropped);
    const uint16_t result = inner_.RunCommand(command_text);
    inner_.SetOutputSink(nullptr);
    return result;
  }

  void SetOutputSink(ChildOutputSink* sink) override { sink_ = sink; }
  bool LastRunTimedOut() const override { return inner_.LastRunTimedOut(); }

 private:
  uint16_t Move(std::string_view argument_text) {
    const std::vector<std::string> words =
        SplitCommandTail(argument_text, [this](std::string_view dos_path) {
          return fs_.HostPath(dos_path).value_or("");
        });
    if (words.size() != 2 || files_.Look(words[0]).kind != HostFileKind::kRegular)
      return 1;
    std::string moved_to, error;
    return files_.MoveInto(words[0], words[1], &moved_to, &error) ? 0 : 1;
  }

  ProgramRunner& inner_;
  DosFileSystem& fs_;
  HostFiles& files_;
  ChildOutputSink* sink_ = nullptr;
};

TesterState HeadlessState(const Configuration& config, const HeadlessPlaces& places,
                          bool banner) {
  TesterState state;
  state.config = config;
  state.config.DownloadPath = places.download;
  state.config.WorkPath = places.work;
  state.config.MovePath = places.download;  // a good upload stays: the caller decides
  state.config.BadPath = places.bad;
  state.config.ReportFile = "NONE";
  state.config.MoveProgram = std::string(kInProcessMove);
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
  if (fs.GetCurrentDirectory(0, &s.StartDir) != kDosOk) s.StartDir = "\\";
  for (std::string& suffix : s.config.ArchiverSuffix) suffix = AsciiUpperCase(suffix);
  const DosDateTime now = t.services.clock.LocalNow();
  s.Run = RunStamp{now.year, now.month, now.day, now.hour, now.minute};
  DerivePathDrives(t);
}

std::vector<UploadJudgement> JudgeUploads(Tester& t) {
  TestUploads(t);
  std::vector<UploadJudgement> judgements;
  for (UploadEntry& upload : t.state.UploadList) {
    AddTimeLimit(upload);
    judgements.push_back(UploadJudgement{upload.name, upload.verdict, upload.notes});
  }
  return judgements;
}

struct HeadlessTester::Parts {
  Parts(const Configuration& config, const HeadlessPlaces& places, bool banner,
        HeadlessServices services)
      : screen(nullptr, "", ""),
        caller(std::make_unique<NoLine>(), services.clock),
        headless(services.runner, services.fs, services.files),
        watched(headless),
        tester{HeadlessState(config, places, banner),
               TesterServices{services.fs, screen, console, caller, watched,
                              services.clock, services.fileutil, services.entries,
                              nullptr, services.nested}} {
    // A child out of time is logged as zelmor logs it.
    watched.Attach(&tester);
  }

  NoConsole console;
  Screen screen;
  CallerLine caller;
  HeadlessRunner headless;
  WatchedRunner watched;
  Tester tester;
};

HeadlessTester::HeadlessTester(const Configuration& config, const HeadlessPlaces& places,
                               bool banner, HeadlessServices services)
    : parts_(std::make_unique<Parts>(config, places, banner, services)) {}

HeadlessTester::~HeadlessTester() = default;

std::vector<UploadJudgement> HeadlessTester::Judge(
    const std::vector<HeadlessUpload>& uploads) {
  Tester& t = parts_->tester;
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

void HeadlessTester::Log(std::string_view line) { AppendLogLine(parts_->tester, line); }

}  // namespace zelm
