#include "tester/worktree.h"

#include <memory>
#include <string>

#include "tester/places.h"
#include "tester/report.h"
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
  fs.ChangeDirectory("..");
  VisitDirectory(t, program, arguments, own_name);
  fs.ChangeDirectory(full_work_path);
  ReturnToStart(t);
}

void VisitDirectory(Tester& t, std::string_view program, std::string_view arguments,
                    std::string_view name) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  std::string parent;
  if (fs.GetCurrentDirectory(0, &parent) != kDosOk) return;
  auto entry = std::make_unique<SearchEntry>();
  if (fs.ChangeDirectory(InCurrentDirectory(name)) != kDosOk) {
    // What could not be scanned cannot pass as clean.
    s.ScannerFailed = true;
    return;
  }

  // A directory of directories gives the scanner nothing to look at (it
  // does not descend): an archive of thousands of empty directories would
  // cost as many starts. Only what is known to hold no file is passed over.
  bool holds_files = true;
  if (fs.HoldsFiles(".", &holds_files) != kDosOk) holds_files = true;
  if (holds_files && t.services.runner.RunProgram(program, arguments) != 0) {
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
    uint16_t attributes = 0;
    const DosError query = fs.GetAttributes(entry_path, &attributes);
    if (query != kDosOk && query != kDosNoMoreFiles) s.ScannerFailed = true;
    if (query == kDosOk && IsPlainDirectory(attributes)) {
      if (entry_name != "." && entry_name != "..") {
        VisitDirectory(t, program, arguments, entry_name);
        fs.RemoveDirectory(entry_path);
      }
    } else {
      fs.Erase(entry_path);
    }
    error = fs.FindNext(entry.get());
  }
  if (error != kDosNoMoreFiles) s.ScannerFailed = true;

  fs.ChangeDirectory("..");
  // Never go on anywhere but where the visit began.
  std::string back;
  if (fs.GetCurrentDirectory(0, &back) != kDosOk || back != parent) {
    fs.ChangeDirectory(parent);
  }
}

void ClearWorkDirectory(Tester& t) {
  DosFileSystem& fs = t.services.fs;
  if (EnterWorkDirectory(t)) {
    SearchEntry entry;
    DosError error = fs.FindFirst("*.*", 0, &entry);
    while (error == kDosOk) {
      fs.Erase(InCurrentDirectory(entry.name));
      error = fs.FindNext(&entry);
    }
  }
  ReturnToStart(t);
}

bool PurgeWorkDirectory(Tester& t) {
  if (t.state.WorkDir.empty() || t.state.WorkDir == "\\") return false;
  if (t.state.WorkDrive < 1 || t.state.WorkDrive > 26) return false;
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
