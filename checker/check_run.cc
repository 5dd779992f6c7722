#include "checker/check_run.h"

#include <memory>
#include <optional>

#include "checker/host_names.h"
#include "checker/scanner_findings.h"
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

class NoConsole : public Console {
 public:
  void Write(std::string_view) override {}
};

class NoLine : public ByteSink {
 public:
  Offer WriteByte(uint8_t, int64_t) override { return Offer::kLost; }
};

// Takes what a child writes and lets none of it through: zelmcheck's own
// standard output carries the result lines, and an archive's names and
// comments must not reach a BBS's log.
class DropOutput : public ChildOutputSink {
 public:
  void ChildWrote(std::string_view) override {}
  bool DiscardsAll() const override { return true; }
};

// What the children said about one upload beyond their exit codes.
struct ChildNotes {
  std::vector<std::string> findings;  // the scanner's, as the caller may see them
  bool timed_out = false;             // a child ran out of time
};

// Passes every program start on, but carries out the pipeline's moves
// between the private directories itself: " <upload> <directory> ". Keeps
// the scanner's finding lines and which children ran out of time, by upload.
class CheckRunner : public ProgramRunner {
 public:
  CheckRunner(ProgramRunner& inner, DosFileSystem& fs, HostFiles& files,
              std::string scanner)
      : inner_(inner), fs_(fs), files_(files), scanner_(std::move(scanner)) {}

  // The tester whose current upload the notes go to, and the names the
  // callers know the copies by (in the order of its upload list).
  void Attach(const Tester* tester, std::vector<FindingPaths> uploads) {
    tester_ = tester;
    uploads_ = std::move(uploads);
    notes_.assign(uploads_.size(), ChildNotes{});
  }
  const ChildNotes& Notes(size_t upload) const { return notes_[upload]; }

  uint16_t RunProgram(std::string_view name, std::string_view argument_text) override {
    if (name == kSnapshotMoveProgram) return Move(argument_text);
    const bool scanner = name == scanner_;
    FindingLines findings;
    DropOutput dropped;
    inner_.SetOutputSink(scanner ? static_cast<ChildOutputSink*>(&findings) : &dropped);
    const uint16_t result = inner_.RunProgram(name, argument_text);
    inner_.SetOutputSink(nullptr);
    Note(scanner ? findings.Take() : std::vector<std::string>{});
    return result;
  }

  uint16_t RunCommand(std::string_view command_text) override {
    DropOutput dropped;
    inner_.SetOutputSink(&dropped);
    const uint16_t result = inner_.RunCommand(command_text);
    inner_.SetOutputSink(nullptr);
    Note({});
    return result;
  }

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

  // Where the child ran, as a host path ("" when unknown).
  std::string CurrentHostDirectory() const {
    const int drive = fs_.CurrentDrive();
    std::string directory;
    if (drive < 1 || fs_.GetCurrentDirectory(drive, &directory) != kDosOk) return "";
    return fs_.HostPath(DriveLetterText(drive) + directory).value_or("");
  }

  void Note(const std::vector<std::string>& lines) {
    if (tester_ == nullptr || tester_->state.CurrentUpload >= notes_.size()) return;
    ChildNotes& notes = notes_[tester_->state.CurrentUpload];
    if (inner_.LastRunTimedOut()) notes.timed_out = true;
    if (lines.empty()) return;
    const std::string directory = CurrentHostDirectory();
    const FindingPaths& paths = uploads_[tester_->state.CurrentUpload];
    for (const std::string& line : lines) {
      if (notes.findings.size() == kMostFindings) break;
      if (std::optional<std::string> finding = CallerFinding(line, directory, paths)) {
        notes.findings.push_back(std::move(*finding));
      }
    }
  }

  ProgramRunner& inner_;
  DosFileSystem& fs_;
  HostFiles& files_;
  const std::string scanner_;
  const Tester* tester_ = nullptr;
  std::vector<FindingPaths> uploads_;
  std::vector<ChildNotes> notes_;
};

struct Upload {
  std::string file;          // as named
  std::string held_at;       // where --bad-dir holds it during the test; empty: not held
  std::string snapshot;      // name in the private download directory; empty: not copied
  UploadVerdict not_copied;  // why, when not copied
  HostFileFacts copied;      // the copy before the pipeline
};

UploadVerdict Untested(std::string reason, std::string detail) {
  return UploadVerdict{VerdictKind::kUntested, std::move(reason), std::move(detail)};
}

// A name that does not exist as given, but exists once in its directory in
// another case: Maximus, for one, hands over names upper-cased.
std::string ResolveCase(HostFiles& files, const std::string& file) {
  if (files.Look(file).kind != HostFileKind::kMissing) return file;
  const size_t slash = file.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (name.empty()) return file;
  const std::vector<std::string> found = files.NamesIgnoringCase(dir, name);
  if (found.size() != 1) return file;
  return slash == std::string::npos ? found.front() : dir + found.front();
}

// The run's private directories and the DOS paths the pipeline uses.
struct Places {
  std::string workspace, in, work, bad;
  std::string dos_in, dos_work, dos_bad, dos_log_file;
  std::optional<std::string> dos_log;  // --log, when given
};

bool PreparePlaces(const CheckOptions& options, const std::string& workspace,
                   CheckServices& services, Places* places, std::string* error) {
  places->workspace = workspace;
  places->in = workspace + "/in";
  places->work = workspace + "/work";
  places->bad = workspace + "/bad";
  for (const std::string* dir : {&places->in, &places->work, &places->bad}) {
    if (!services.files.MakeDirectory(*dir, error)) return false;
  }
  std::optional<std::string> in = DosPathOf(services.drives, places->in);
  std::optional<std::string> work = DosPathOf(services.drives, places->work);
  std::optional<std::string> bad = DosPathOf(services.drives, places->bad);
  std::optional<std::string> log = DosPathOf(services.drives, workspace + "/log");
  // The directories' DOS paths go into command tails, which split at blanks.
  if (!in || !work || !bad || !log || !IsOneTailWord(*in)) {
    *error = "the work directory " + workspace +
             " lies on no mapped drive or holds a blank or backslash; choose "
             "another --work-base";
    return false;
  }
  places->dos_in = *in;
  places->dos_work = *work;
  places->dos_bad = *bad;
  places->dos_log_file = *log;
  if (!options.log_path.empty()) {
    const std::string cwd = services.files.WorkingDirectory();
    places->dos_log = DosPathOf(services.drives, AbsoluteHostPath(cwd, options.log_path));
    if (!places->dos_log) {
      *error = "the log " + options.log_path + " lies on no mapped drive";
      return false;
    }
  }
  return true;
}

// One upload copied, under a name of ours and keeping the date the date
// test reads, into the private download directory; or why it cannot be.
Upload TakeUpload(const std::string& named, size_t index, const CheckOptions& options,
                  const Places& places, HostFiles& files) {
  Upload upload;
  upload.file = ResolveCase(files, named);
  switch (files.Look(upload.file).kind) {
    case HostFileKind::kMissing:
      upload.not_copied = Untested("unreadable", "no such file");
      return upload;
    case HostFileKind::kLink:
      upload.not_copied = Untested("unreadable", "a symbolic link");
      return upload;
    case HostFileKind::kDirectory:
      upload.not_copied = Untested("unreadable", "a directory");
      return upload;
    case HostFileKind::kOther:
      upload.not_copied = Untested("unreadable", "not a plain file");
      return upload;
    case HostFileKind::kRegular:
      break;
  }
  std::string error;
  std::string source = upload.file;
  // With --bad-dir the upload waits in the bad directory while it is tested
  // and goes back only when it passed: whatever ends the run early, a
  // package that judges by the file still being there sees a rejection.
  if (!options.bad_dir.empty()) {
    if (!files.MoveInto(upload.file, options.bad_dir, &upload.held_at, &error)) {
      upload.not_copied =
          Untested("unreadable", "not held in the bad directory: " + error);
      return upload;
    }
    source = upload.held_at;
  }
  const std::string name = SnapshotName(index, HostBaseName(upload.file));
  if (!files.CopyFile(source, places.in + "/" + name, &error)) {
    upload.not_copied = Untested("unreadable", error);
    return upload;
  }
  upload.snapshot = name;
  upload.copied = files.Look(places.in + "/" + name);
  return upload;
}

// The loaded configuration with the private directories in place of the
// board's, no report, no move program, the banner only when asked for.
TesterState PipelineState(const Configuration& config, const CheckOptions& options,
                          const Places& places, const std::vector<Upload>& uploads) {
  TesterState state;
  state.config = config;
  for (std::string& suffix : state.config.ArchiverSuffix) suffix = AsciiUpperCase(suffix);
  state.config.DownloadPath = places.dos_in;
  state.config.WorkPath = places.dos_work;
  state.config.MovePath = places.dos_in;  // a good upload stays: the BBS decides
  state.config.BadPath = places.dos_bad;
  state.config.ReportFile = "NONE";
  state.config.MoveProgram = std::string(kSnapshotMoveProgram);
  state.config.MoveOptions.clear();
  if (!options.banner) state.config.BannerFile = "NONE";
  state.PortAddress = 0;
  state.LocalMode = true;
  // Without --log the lines go to a file of the workspace, removed with it.
  state.LogFilePath = places.dos_log ? *places.dos_log : places.dos_log_file;
  for (const Upload& upload : uploads) {
    if (upload.snapshot.empty()) continue;
    state.UploadList.push_back(
        UploadEntry{upload.snapshot, UploadSuffix(upload.snapshot), {}});
  }
  return state;
}

// What zelmor's run does around TestUploads, without screen or caller.
void RunPipeline(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  s.StartDrive = fs.CurrentDrive();
  if (fs.GetCurrentDirectory(0, &s.StartDir) != kDosOk) s.StartDir = "\\";
  const DosDateTime now = t.services.clock.LocalNow();
  s.Run = RunStamp{now.year, now.month, now.day, now.hour, now.minute};
  DerivePathDrives(t);
  TestUploads(t);
  ReturnToStart(t);
}

SnapshotPlace PlaceOf(const Upload& upload, const Places& places, HostFiles& files) {
  if (files.Look(places.in + "/" + upload.snapshot).kind == HostFileKind::kRegular) {
    return SnapshotPlace::kDownload;
  }
  if (files.Look(places.bad + "/" + upload.snapshot).kind == HostFileKind::kRegular) {
    return SnapshotPlace::kBad;
  }
  return SnapshotPlace::kGone;
}

// What the options ask done with the upload itself once its verdict is in.
void ActOnUpload(const CheckOptions& options, const Upload& upload, const Places& places,
                 HostFiles& files, CheckResult* result) {
  const bool passed = result->verdict.kind == VerdictKind::kPass;
  // Where the upload is now: in the bad directory while held.
  const std::string current = upload.held_at.empty() ? upload.file : upload.held_at;
  auto trouble = [result](const std::string& text) {
    result->trouble += (result->trouble.empty() ? "" : "; ") + text;
  };
  std::string error;
  if (passed && options.banner) {
    const std::string in_copy = places.in + "/" + upload.snapshot;
    const HostFileFacts after = files.Look(in_copy);
    if (after.size != upload.copied.size ||
        after.modified_ns != upload.copied.modified_ns) {
      if (!files.Replace(current, in_copy, &error))
        trouble("banner not written back: " + error);
    }
  }
  if (passed && !options.good_dir.empty()) {
    if (!files.MoveInto(current, options.good_dir, &result->moved_to, &error)) {
      trouble("not moved: " + error);
      if (!upload.held_at.empty()) result->moved_to = upload.held_at;
    }
  } else if (passed && !upload.held_at.empty()) {
    if (!files.MoveTo(current, upload.file, &error)) {
      trouble("not put back, it stays in the bad directory: " + error);
      result->moved_to = upload.held_at;
    }
  } else if (!passed && !upload.held_at.empty()) {
    result->moved_to = upload.held_at;
  } else if (!passed && !options.bad_dir.empty() &&
             files.Look(upload.file).kind != HostFileKind::kMissing) {
    // A link, a FIFO or the like goes with the rejected uploads: a BBS that
    // judges by the file still being there must not count it as passed.
    if (!files.MoveInto(upload.file, options.bad_dir, &result->moved_to, &error)) {
      trouble("not moved: " + error);
    }
  }
}

// The log line that ties the copy's name to the upload.
std::string LogLine(const Upload& upload, const CheckResult& result) {
  std::string line = "ZELMCHECK : ";
  line += upload.snapshot.empty() ? "-" : upload.snapshot;
  line += " IS " + PrintableText(upload.file) + " : ";
  line += std::string(VerdictWord(result.verdict.kind));
  if (!result.verdict.reason.empty()) line += " " + result.verdict.reason;
  return line;
}

// A rejection says what the children said: the scanner's finding, or that
// a child ran out of time. An archive that takes that long to list or to
// unpack is rejected as a damaged one, whatever else it may be: the listing
// of the device-name test that ends so names no device.
void AddChildNotes(const ChildNotes& notes, UploadVerdict* verdict) {
  if (verdict->kind != VerdictKind::kFail) return;
  if (verdict->reason == kReasonVirus && !notes.findings.empty()) {
    std::string detail;
    for (const std::string& finding : notes.findings) {
      detail += (detail.empty() ? "" : "; ") + finding;
    }
    verdict->detail = detail;
  } else if (notes.timed_out) {
    if (verdict->reason == kReasonDevice &&
        verdict->detail.rfind("listing exit ", 0) == 0) {
      verdict->reason = kReasonArchive;
    }
    verdict->detail = "timed out";
  }
}

}  // namespace

std::string SnapshotName(size_t index, std::string_view host_name) {
  std::string suffix = AsciiUpperCase(UploadSuffix(host_name));
  for (char& c : suffix) {
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) c = '_';
  }
  // A name ending in a dot has no suffix; "_" matches no archiver slot, as
  // the empty suffix should not match an empty slot.
  if (suffix.empty()) suffix = "_";
  return "U" + std::to_string(index) + "." + suffix;
}

CheckRun CheckUploads(const CheckOptions& options, const Configuration& config,
                      const std::string& workspace, CheckServices& services) {
  CheckRun run;
  Places places;
  if (!PreparePlaces(options, workspace, services, &places, &run.error)) return run;
  std::vector<Upload> uploads;
  for (const std::string& named : options.files) {
    uploads.push_back(
        TakeUpload(named, uploads.size() + 1, options, places, services.files));
  }

  // The tester, headless and silent, on the private directories.
  NoConsole console;
  Screen screen(nullptr, "", "");
  CallerLine caller(std::make_unique<NoLine>(), services.clock);
  // A child out of time is logged as zelmor logs it.
  WatchedRunner watched(services.runner);
  CheckRunner runner(watched, services.fs, services.files, config.ScannerProgram);
  Tester t{PipelineState(config, options, places, uploads),
           TesterServices{services.fs, screen, console, caller, runner, services.clock,
                          services.fileutil, nullptr, services.nested}};
  std::vector<FindingPaths> finding_paths;
  for (const Upload& upload : uploads) {
    if (upload.snapshot.empty()) continue;
    finding_paths.push_back(FindingPaths{places.work, places.in + "/" + upload.snapshot,
                                         HostBaseName(upload.file)});
  }
  runner.Attach(&t, std::move(finding_paths));
  watched.Attach(&t);
  RunPipeline(t);

  size_t entry = 0;
  for (const Upload& upload : uploads) {
    CheckResult result;
    result.file = upload.file;
    if (upload.snapshot.empty()) {
      result.verdict = upload.not_copied;
    } else {
      const UploadEntry& tested = t.state.UploadList[entry];
      result.verdict =
          FinalVerdict(tested.verdict, PlaceOf(upload, places, services.files));
      AddChildNotes(runner.Notes(entry++), &result.verdict);
    }
    ActOnUpload(options, upload, places, services.files, &result);
    if (places.dos_log) AppendLogLine(t, LogLine(upload, result));
    run.results.push_back(std::move(result));
  }
  return run;
}

}  // namespace zelm
