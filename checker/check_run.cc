#include "checker/check_run.h"

#include <memory>
#include <optional>

#include "checker/host_names.h"
#include "platform/caller_line.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "tester/pipeline.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/tester_state.h"
#include "tester/uploads.h"

namespace zelm {
namespace {

class NoConsole : public Console {
 public:
  void Write(std::string_view) override {}
};

class NoLine : public ByteSink {
 public:
  void WriteByte(uint8_t) override {}
};

// Passes every program start on, but carries out the pipeline's moves
// between the private directories itself: " <upload> <directory> ".
class SnapshotMoveRunner : public ProgramRunner {
 public:
  SnapshotMoveRunner(ProgramRunner& inner, DosFileSystem& fs, HostFiles& files)
      : inner_(inner), fs_(fs), files_(files) {}

  uint16_t RunProgram(std::string_view name, std::string_view argument_text) override {
    if (name != kSnapshotMoveProgram) return inner_.RunProgram(name, argument_text);
    std::vector<std::string> words;
    size_t at = 0;
    while (at < argument_text.size()) {
      const size_t start = argument_text.find_first_not_of(" \t", at);
      if (start == std::string_view::npos) break;
      size_t end = argument_text.find_first_of(" \t", start);
      if (end == std::string_view::npos) end = argument_text.size();
      words.emplace_back(argument_text.substr(start, end - start));
      at = end;
    }
    if (words.size() != 2) return 1;
    std::optional<std::string> file = fs_.HostPath(words[0]);
    std::optional<std::string> dir = fs_.HostPath(words[1]);
    if (!file || !dir) return 1;
    if (files_.Look(*file).kind != HostFileKind::kRegular) return 1;
    std::string moved_to, error;
    return files_.MoveInto(*file, *dir, &moved_to, &error) ? 0 : 1;
  }

  uint16_t RunCommand(std::string_view command_text) override {
    return inner_.RunCommand(command_text);
  }

 private:
  ProgramRunner& inner_;
  DosFileSystem& fs_;
  HostFiles& files_;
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

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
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

}  // namespace

std::string SnapshotName(size_t index, std::string_view host_name) {
  std::string suffix = Upper(UploadSuffix(host_name));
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
  HostFiles& files = services.files;
  const std::string in = workspace + "/in", work = workspace + "/work",
                    bad = workspace + "/bad";
  for (const std::string& dir : {in, work, bad}) {
    if (!files.MakeDirectory(dir, &run.error)) return run;
  }
  std::optional<std::string> dos_in = DosPathOf(services.drives, in);
  std::optional<std::string> dos_work = DosPathOf(services.drives, work);
  std::optional<std::string> dos_bad = DosPathOf(services.drives, bad);
  if (!dos_in || !dos_work || !dos_bad || !IsOneTailWord(*dos_in)) {
    run.error = "the work directory " + workspace +
                " lies on no mapped drive or holds a blank or backslash; choose "
                "another --work-base";
    return run;
  }
  const std::string cwd = files.WorkingDirectory();
  std::optional<std::string> dos_log;
  if (!options.log_path.empty()) {
    dos_log = DosPathOf(services.drives, AbsoluteHostPath(cwd, options.log_path));
    if (!dos_log) {
      run.error = "the log " + options.log_path + " lies on no mapped drive";
      return run;
    }
  }

  // The copies, each under a name of ours, keeping the date the date test reads.
  std::vector<Upload> uploads;
  for (const std::string& named : options.files) {
    Upload upload;
    upload.file = ResolveCase(files, named);
    const std::string& file = upload.file;
    const HostFileFacts facts = files.Look(file);
    switch (facts.kind) {
      case HostFileKind::kMissing:
        upload.not_copied = Untested("unreadable", "no such file");
        break;
      case HostFileKind::kLink:
        upload.not_copied = Untested("unreadable", "a symbolic link");
        break;
      case HostFileKind::kDirectory:
        upload.not_copied = Untested("unreadable", "a directory");
        break;
      case HostFileKind::kOther:
        upload.not_copied = Untested("unreadable", "not a plain file");
        break;
      case HostFileKind::kRegular: {
        const std::string name = SnapshotName(uploads.size() + 1, HostBaseName(file));
        std::string error;
        std::string source = file;
        // With --bad-dir the upload waits in the bad directory while it is
        // tested and goes back only when it passed: whatever ends the run
        // early, a package that judges by the file still being there sees
        // a rejection.
        if (!options.bad_dir.empty()) {
          if (!files.MoveInto(file, options.bad_dir, &upload.held_at, &error)) {
            upload.not_copied =
                Untested("unreadable", "not held in the bad directory: " + error);
            break;
          }
          source = upload.held_at;
        }
        if (files.CopyFile(source, in + "/" + name, &error)) {
          upload.snapshot = name;
          upload.copied = files.Look(in + "/" + name);
        } else {
          upload.not_copied = Untested("unreadable", error);
        }
        break;
      }
    }
    uploads.push_back(std::move(upload));
  }

  // The tester, headless and silent, on the private directories.
  TesterState state;
  state.config = config;
  for (std::string& suffix : state.config.ArchiverSuffix) suffix = Upper(suffix);
  state.config.DownloadPath = *dos_in;
  state.config.WorkPath = *dos_work;
  state.config.MovePath = *dos_in;  // a good upload stays: the BBS decides
  state.config.BadPath = *dos_bad;
  state.config.ReportFile = "NONE";
  state.config.MoveProgram = std::string(kSnapshotMoveProgram);
  state.config.MoveOptions.clear();
  if (!options.banner) state.config.BannerFile = "NONE";
  state.PortAddress = 0;
  state.LocalMode = true;
  // Without --log the lines go to a file of the workspace, removed with it.
  state.LogFilePath =
      dos_log ? *dos_log : *DosPathOf(services.drives, workspace + "/log");
  for (const Upload& upload : uploads) {
    if (upload.snapshot.empty()) continue;
    state.UploadList.push_back(
        UploadEntry{upload.snapshot, UploadSuffix(upload.snapshot), {}});
  }

  NoConsole console;
  Screen screen(nullptr, "", "");
  CallerLine caller(std::make_unique<NoLine>(), services.clock);
  SnapshotMoveRunner runner(services.runner, services.fs, files);
  Tester t{std::move(state), TesterServices{services.fs, screen, console, caller, runner,
                                            services.clock, services.fileutil}};
  TesterState& s = t.state;
  s.StartDrive = services.fs.CurrentDrive();
  if (services.fs.GetCurrentDirectory(0, &s.StartDir) != kDosOk) s.StartDir = "\\";
  const DosDateTime now = services.clock.LocalNow();
  s.Run = RunStamp{now.year, now.month, now.day, now.hour, now.minute};
  DerivePathDrives(t);
  TestUploads(t);
  ReturnToStart(t);

  // Verdicts, then what the options ask done with the originals.
  size_t entry = 0;
  for (const Upload& upload : uploads) {
    CheckResult result;
    result.file = upload.file;
    if (upload.snapshot.empty()) {
      result.verdict = upload.not_copied;
    } else {
      const UploadEntry& tested = s.UploadList[entry++];
      const std::string in_copy = in + "/" + upload.snapshot;
      SnapshotPlace place = SnapshotPlace::kGone;
      if (files.Look(in_copy).kind == HostFileKind::kRegular) {
        place = SnapshotPlace::kDownload;
      } else if (files.Look(bad + "/" + upload.snapshot).kind == HostFileKind::kRegular) {
        place = SnapshotPlace::kBad;
      }
      result.verdict = FinalVerdict(tested.verdict, place);
    }
    const bool passed = result.verdict.kind == VerdictKind::kPass;
    // Where the upload is now: in the bad directory while held.
    const std::string current = upload.held_at.empty() ? upload.file : upload.held_at;
    auto trouble = [&result](const std::string& text) {
      result.trouble += (result.trouble.empty() ? "" : "; ") + text;
    };
    std::string error;
    if (passed && options.banner) {
      const std::string in_copy = in + "/" + upload.snapshot;
      const HostFileFacts after = files.Look(in_copy);
      if (after.size != upload.copied.size ||
          after.modified_ns != upload.copied.modified_ns) {
        if (!files.Replace(current, in_copy, &error))
          trouble("banner not written back: " + error);
      }
    }
    if (passed && !options.good_dir.empty()) {
      if (!files.MoveInto(current, options.good_dir, &result.moved_to, &error)) {
        trouble("not moved: " + error);
        if (!upload.held_at.empty()) result.moved_to = upload.held_at;
      }
    } else if (passed && !upload.held_at.empty()) {
      if (!files.MoveTo(current, upload.file, &error)) {
        trouble("not put back, it stays in the bad directory: " + error);
        result.moved_to = upload.held_at;
      }
    } else if (!passed && !upload.held_at.empty()) {
      result.moved_to = upload.held_at;
    } else if (!passed && !options.bad_dir.empty() &&
               files.Look(upload.file).kind != HostFileKind::kMissing) {
      // A link, a FIFO or the like goes with the rejected uploads: a BBS
      // that judges by the file still being there must not count it as passed.
      if (!files.MoveInto(upload.file, options.bad_dir, &result.moved_to, &error)) {
        trouble("not moved: " + error);
      }
    }
    if (dos_log) {
      std::string line = "ZELMCHECK : ";
      line += upload.snapshot.empty() ? "-" : upload.snapshot;
      line += " IS " + PrintableText(upload.file) + " : ";
      line += std::string(VerdictWord(result.verdict.kind));
      if (!result.verdict.reason.empty()) line += " " + result.verdict.reason;
      AppendLogLine(t, line);
    }
    run.results.push_back(std::move(result));
  }
  return run;
}

}  // namespace zelm
