#include "tester/scanner_run.h"

#include <optional>
#include <vector>

#include "platform/dos_text.h"
#include "tester/scanner_findings.h"

namespace zelm {
namespace {

// The worse outcome counts: a finding anywhere rejects the upload, whatever
// the other runs said.
int Rank(ScannerOutcome outcome) {
  switch (outcome) {
    case ScannerOutcome::kNotRun:
      return 0;
    case ScannerOutcome::kClean:
      return 1;
    case ScannerOutcome::kNotFound:
      return 2;
    case ScannerOutcome::kFailed:
      return 3;
    case ScannerOutcome::kFound:
      break;
  }
  return 4;
}

// ClamAV's scanners end with 2 for an error of their own (no database, no
// clamd) and name every finding; any other objection, a run out of time or
// killed included, is taken as a finding: it may be the upload's doing.
ScannerOutcome OutcomeOf(uint16_t result, bool named_findings) {
  if (result == 0) return ScannerOutcome::kClean;
  if (named_findings) return ScannerOutcome::kFound;
  if (result == kProgramNotStarted) return ScannerOutcome::kNotFound;
  if (result == 2) return ScannerOutcome::kFailed;
  return ScannerOutcome::kFound;
}

std::string HostPathOf(DosFileSystem& fs, const std::string& dos_path) {
  return fs.HostPath(dos_path).value_or("");
}

// The finding lines with their files named as the caller knows them.
void NoteFindings(Tester& t, const std::vector<std::string>& lines) {
  DosFileSystem& fs = t.services.fs;
  UploadNotes& notes = t.Upload().notes;
  std::string directory;
  const int drive = fs.CurrentDrive();
  if (drive >= 1 && fs.GetCurrentDirectory(drive, &directory) == kDosOk) {
    directory = HostPathOf(fs, DriveLetterText(drive) + directory);
  } else {
    directory.clear();
  }
  const std::string& shown = t.Upload().shown_name;
  const FindingPaths paths{
      HostPathOf(fs, DriveLetterText(t.state.WorkDrive) + t.state.WorkDir),
      HostPathOf(fs, t.state.config.DownloadPath) + "/" + t.Upload().name,
      shown.empty() ? t.Upload().name : shown};
  for (const std::string& line : lines) {
    if (notes.findings.size() == kMostFindings) break;
    if (std::optional<std::string> finding = CallerFinding(line, directory, paths)) {
      notes.findings.push_back(std::move(*finding));
    }
  }
}

}  // namespace

uint16_t RunScanner(Tester& t, ProgramCall call) {
  FindingLines lines;
  call.output = &lines;
  const uint16_t result = t.services.runner.Run(call).word;
  if (t.state.CurrentUpload >= t.state.UploadList.size()) return result;

  const std::vector<std::string> found = lines.Take();
  if (!found.empty()) NoteFindings(t, found);
  UploadNotes& notes = t.Upload().notes;
  const ScannerOutcome outcome = OutcomeOf(result, !found.empty());
  if (Rank(outcome) > Rank(notes.scanner)) {
    notes.scanner = outcome;
    notes.scanner_exit = result;
  }
  return result;
}

std::string ScannerFailureText(const UploadNotes& notes) {
  if (!notes.findings.empty()) {
    std::string text;
    for (const std::string& finding : notes.findings) {
      text += (text.empty() ? "" : "; ") + finding;
    }
    return text;
  }
  switch (notes.scanner) {
    case ScannerOutcome::kNotFound:
      return "scanner not found";
    case ScannerOutcome::kFailed:
    case ScannerOutcome::kFound:
      return "scanner failed, exit " + std::to_string(notes.scanner_exit);
    case ScannerOutcome::kNotRun:
    case ScannerOutcome::kClean:
      break;
  }
  // The walk could not reach everything the archive unpacked.
  return "not everything could be scanned";
}

}  // namespace zelm
