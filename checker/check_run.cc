#include "checker/check_run.h"

#include <optional>

#include "checker/host_names.h"
#include "checker/upload_hold.h"
#include "platform/archive_entries.h"
#include "platform/dos_text.h"
#include "tester/judge.h"

namespace zelm {
namespace {

struct Upload {
  std::string file;          // as named
  std::string held_at;       // where --bad-dir holds it during the test; empty: not held
  std::string snapshot;      // name in the private download directory; empty: not copied
  UploadVerdict not_copied;  // why, when not copied
  HostFileFacts copied;      // the copy before the pipeline
  HostFileFacts taken;       // the file the copy was made from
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
    if (!HoldInBadDirectory(files, upload.file, options.bad_dir, &upload.held_at,
                            &error)) {
      upload.not_copied =
          Untested("unreadable", "not held in the bad directory: " + error);
      return upload;
    }
    source = upload.held_at;
  }
  const std::string name = SnapshotName(index, HostBaseName(upload.file));
  if (!files.CopyFile(source, places.in + "/" + name, &error, &upload.taken)) {
    upload.not_copied = Untested("unreadable", error);
    return upload;
  }
  upload.snapshot = name;
  upload.copied = files.Look(places.in + "/" + name);
  return upload;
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
  // Where the upload is now: in the bad directory while held.
  const std::string current = upload.held_at.empty() ? upload.file : upload.held_at;
  // Only what was tested moves on as passed.
  if (result->verdict.kind == VerdictKind::kPass &&
      !StillTheFileTested(files, current, upload.taken)) {
    result->verdict =
        Untested(std::string(kReasonChanged), "replaced while it was tested");
  }
  const bool passed = result->verdict.kind == VerdictKind::kPass;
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
// As zelmor logs it.
constexpr const char* kConfinementRefusedLogLine =
    "CHILDREN NOT CONFINED : the kernel has no Landlock (ZELM_CONFINE=require); "
    "no upload tested";

std::string LogLine(const Upload& upload, const CheckResult& result) {
  std::string line = "ZELMCHECK : ";
  line += upload.snapshot.empty() ? "-" : upload.snapshot;
  line += " IS " + PrintableText(upload.file) + " : ";
  line += std::string(VerdictWord(result.verdict.kind));
  if (!result.verdict.reason.empty()) line += " " + result.verdict.reason;
  return line;
}

}  // namespace

std::string SnapshotName(size_t index, std::string_view host_name) {
  std::string suffix = AsciiUpperCase(UploadSuffix(host_name));
  for (char& c : suffix) {
    const bool letter_or_digit = IsAsciiLetter(c) || (c >= '0' && c <= '9');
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
  // The tester, headless and silent, on the private directories.
  HostArchiveEntryLister entries(services.fs);
  HeadlessTester tester(
      config,
      HeadlessPlaces{places.dos_in, places.dos_work, places.dos_bad,
                     places.dos_log ? *places.dos_log : places.dos_log_file},
      options.banner,
      HeadlessServices{services.fs, services.runner, services.clock, services.fileutil,
                       services.files, entries, services.nested, services.confinement});
  // A run that requires confined children and cannot have them tests
  // nothing and holds nothing.
  const ConfinementStatus* confinement = services.confinement;
  if (confinement && confinement->Refused()) {
    if (places.dos_log) tester.Log(kConfinementRefusedLogLine);
    run.error = std::string(kConfinementRefused);
    return run;
  }
  std::vector<std::string> directories = DirectoriesOf(options.files);
  for (const std::string* dir : {&options.bad_dir, &options.good_dir}) {
    if (!dir->empty()) directories.push_back(*dir);
  }
  FinishKilledRuns(services.files, directories, options.bad_dir);
  std::vector<Upload> uploads;
  for (const std::string& named : options.files) {
    uploads.push_back(
        TakeUpload(named, uploads.size() + 1, options, places, services.files));
  }

  std::vector<HeadlessUpload> copies;
  for (const Upload& upload : uploads) {
    if (!upload.snapshot.empty())
      copies.push_back(HeadlessUpload{upload.snapshot, HostBaseName(upload.file)});
  }
  const std::vector<UploadJudgement> judged = tester.Judge(copies);

  size_t entry = 0;
  for (const Upload& upload : uploads) {
    CheckResult result;
    result.file = upload.file;
    if (upload.snapshot.empty()) {
      result.verdict = upload.not_copied;
    } else {
      result.verdict =
          FinalVerdict(judged[entry++].verdict, PlaceOf(upload, places, services.files));
    }
    ActOnUpload(options, upload, places, services.files, &result);
    if (places.dos_log) tester.Log(LogLine(upload, result));
    run.results.push_back(std::move(result));
  }
  return run;
}

}  // namespace zelm
