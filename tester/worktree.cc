#include "tester/worktree.h"

#include <memory>
#include <string>

#include "platform/dos_text.h"
#include "tester/child_rules.h"
#include "tester/places.h"
#include "tester/report.h"
#include "tester/scanner_run.h"
#include "tester/upload_words.h"

namespace zelm {
namespace {

// "dn": directories and plain files, not hidden or system ones.
constexpr uint8_t kWalkMask = kAttrDirectory;
constexpr uint8_t kEverythingMask = kAttrDirectory | kAttrHidden | kAttrSystem;

bool EnterWorkDirectory(Tester& t) {
  DosFileSystem& fs = t.services.fs;
  if (t.state.WorkDir.empty() || t.state.WorkDir == "\\") return false;
  return fs.SelectDrive(t.state.WorkDrive) == kDosOk &&
         fs.ChangeDirectory(t.state.WorkDir) == kDosOk;
}

std::string WorkDirectoryText(const Tester& t) {
  return DriveLetterText(t.state.WorkDrive) + t.state.WorkDir;
}

// The attribute letters of the walk's look-up: only a directory and
// nothing else is "d".
bool IsPlainDirectory(uint16_t attributes) { return attributes == kAttrDirectory; }

}  // namespace

void ScanWorkTree(Tester& t, std::string_view program, std::string_view arguments) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  s.ScannerFailed = false;
  s.WalkTooDeep = false;

  std::string full_work_path;
  if (!EnterWorkDirectory(t) || fs.GetCurrentDirectory(0, &full_work_path) != kDosOk) {
    // Nothing was scanned, so nothing may pass as clean.
    s.ScannerFailed = true;
    ReturnToStart(t);
    return;
  }
  const std::string own_name = full_work_path.substr(full_work_path.rfind('\\') + 1);
  if (own_name.empty()) {
    s.ScannerFailed = true;
    ReturnToStart(t);
    return;
  }
  // Still in the work directory, the visit would look for a directory of its
  // name inside it and pass the rest unseen.
  if (fs.ChangeDirectory("..") != kDosOk) {
    s.ScannerFailed = true;
    ReturnToStart(t);
    return;
  }
  if (!VisitDirectory(t, program, arguments, own_name)) s.ScannerFailed = true;
  // The work drive keeps the work directory as its own; the start is entered
  // next whatever happens here.
  IgnoreDosError(fs.ChangeDirectory(full_work_path));
  ReturnToStart(t);
}

bool VisitDirectory(Tester& t, std::string_view program, std::string_view arguments,
                    std::string_view name) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  std::string parent;
  // What could not be scanned cannot pass as clean.
  if (fs.GetCurrentDirectory(0, &parent) != kDosOk) {
    s.ScannerFailed = true;
    return true;
  }
  auto entry = std::make_unique<SearchEntry>();
  if (fs.ChangeDirectory(InCurrentDirectory(name)) != kDosOk) {
    s.ScannerFailed = true;
    return true;
  }

  // A directory of directories gives the scanner nothing to look at (it
  // does not descend): an archive of thousands of empty directories would
  // cost as many starts. Only what is known to hold no file is passed over.
  bool holds_files = true;
  if (fs.HoldsFiles(".", &holds_files) != kDosOk) holds_files = true;
  if (holds_files &&
      RunScanner(t, StepCall(t, ChildStep::kScan, program, arguments)) != 0) {
    s.ScannerFailed = true;
  }

  // A directory whose host name no DOS path can spell (a backslash in it) can
  // be neither found nor entered, so the scanner never looks inside: what it
  // holds cannot pass as clean.
  bool unsearchable = false;
  if (fs.HasUnsearchableDirectories(".", &unsearchable) != kDosOk || unsearchable) {
    s.ScannerFailed = true;
  }

  // A look-up that fails here (a directory without read permission from an
  // archive, say) must not stop the run: the upload fails its scan instead.
  DosError error = fs.FindFirst("*.*", kWalkMask, entry.get());
  while (error == kDosOk) {
    const std::string entry_name = entry->name;
    const std::string entry_path = InCurrentDirectory(entry_name);
    // The look-up's own attributes: asking again would cost two host calls
    // a file, for what the look-up has just read.
    if (IsPlainDirectory(entry->attribute)) {
      if (entry_name == "." || entry_name == "..") {
      } else if (parent.size() + name.size() + entry_name.size() + 2 >
                 kLongestWalkedPath) {
        // The scanner could not be started in there: the upload is judged
        // as an archive nobody could look into. The tree goes with the
        // work directory's clearing.
        s.WalkTooDeep = true;
      } else {
        // Lost below, the walk would erase the next names wherever it is.
        if (!VisitDirectory(t, program, arguments, entry_name)) {
          s.ScannerFailed = true;
          return false;
        }
        // What stays is scanned already and purged before the next upload.
        IgnoreDosError(fs.RemoveDirectory(entry_path));
      }
    } else {
      IgnoreDosError(fs.Erase(entry_path));  // as the directory above
    }
    error = fs.FindNext(entry.get());
  }
  if (error != kDosNoMoreFiles) s.ScannerFailed = true;

  // Never go on anywhere but where the visit began; the check below says
  // whether the step up worked.
  IgnoreDosError(fs.ChangeDirectory(".."));
  std::string back;
  if (fs.GetCurrentDirectory(0, &back) == kDosOk && back == parent) return true;
  if (fs.ChangeDirectory(parent) == kDosOk) return true;
  s.ScannerFailed = true;
  return false;
}

void ClearWorkDirectory(Tester& t) {
  DosFileSystem& fs = t.services.fs;
  if (EnterWorkDirectory(t)) {
    SearchEntry entry;
    DosError error = fs.FindFirst("*.*", 0, &entry);
    while (error == kDosOk) {
      // What stays is purged before the next extraction.
      IgnoreDosError(fs.Erase(InCurrentDirectory(entry.name)));
      error = fs.FindNext(&entry);
    }
  }
  ReturnToStart(t);
}

bool PurgeWorkDirectory(Tester& t) {
  if (t.state.WorkDir.empty() || t.state.WorkDir == "\\") return false;
  if (!IsDriveNumber(t.state.WorkDrive)) return false;
  DosFileSystem& fs = t.services.fs;
  const std::string work = WorkDirectoryText(t);
  if (fs.PurgeDirectoryContents(work) != kDosOk) return false;
  return WorkDirectoryIsEmpty(t);
}

bool WorkDirectoryIsEmpty(Tester& t) {
  DosFileSystem& fs = t.services.fs;
  const std::string work = WorkDirectoryText(t);
  // Names no DOS search shows count too.
  bool holds_files = true;
  bool unsearchable = true;
  if (fs.HoldsFiles(work, &holds_files) != kDosOk || holds_files) return false;
  if (fs.HasUnsearchableDirectories(work, &unsearchable) != kDosOk || unsearchable) {
    return false;
  }
  SearchEntry entry;
  DosError error = fs.FindFirst(work + "\\*.*", kEverythingMask, &entry);
  while (error == kDosOk) {
    if (entry.name != "." && entry.name != "..") return false;
    error = fs.FindNext(&entry);
  }
  return error == kDosNoMoreFiles;
}

}  // namespace zelm
