#include "tester/pipeline.h"

#include <optional>
#include <string>

#include "platform/dos_text.h"
#include "tester/banner.h"
#include "tester/caller_part.h"
#include "tester/child_rules.h"
#include "tester/datetest.h"
#include "tester/devicenames.h"
#include "tester/display.h"
#include "tester/hidden_run.h"
#include "tester/nested_archives.h"
#include "tester/not_tested.h"
#include "tester/places.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/scanner_run.h"
#include "tester/upload_words.h"
#include "tester/verdicts.h"
#include "tester/worktree.h"

namespace zelm {
namespace {

constexpr std::string_view kOkToCaller = "  Ok  !";
constexpr std::string_view kOkInWindow = "  Ok !";
// The log reason of an archiver that said 0 and left the work directory empty.
constexpr std::string_view kNothingUnpacked = ": nothing unpacked";
constexpr std::string_view kTooDeepForDosPaths = "too deep for DOS paths";

void ShowOk(Tester& t) {
  Show(t, t.state.ResultWindow, kOkInWindow);
  ShowLineEnd(t, t.state.ResultWindow);
  SendToCaller(t, kOkToCaller);
  SendCrLfToCaller(t);
}

void SendOkThenShow(Tester& t) {
  SendToCaller(t, kOkToCaller);
  SendCrLfToCaller(t);
  Show(t, t.state.ResultWindow, kOkInWindow);
  ShowLineEnd(t, t.state.ResultWindow);
}

// A command line in the ExecutionWindow, before its program runs.
void ShowCommandLine(Tester& t, std::string_view program, std::string_view text) {
  Show(t, t.state.ExecutionWindow, program);
  Show(t, t.state.ExecutionWindow, text);
  ShowLineEnd(t, t.state.ExecutionWindow);
}

// The scanner on the upload itself, from the current directory.
uint16_t RunHiddenScanner(Tester& t, std::string_view argument_text) {
  HiddenChildOutput hidden(t);
  return RunScanner(
      t, StepCall(t, ChildStep::kScan, t.state.config.ScannerProgram, argument_text));
}

// Why an upload is not tested, in the verdict's word and in the log's words.
struct Refusal {
  std::string_view reason;  // empty when the upload can be tested
  std::string text;
};

// Why an upload cannot be handed to the outside programs at all. A name
// with a blank would reach them as several words; unzip and arj read [, ],
// * and ? in an archive's name as a pattern, which can name another upload
// lying beside it; a symbolic link would have the banner written through
// it, wherever it points; what the tester cannot read (a FIFO, a device, a
// file without read permission) they could not judge, and a FIFO would
// keep the listing waiting for ever.
Refusal ReasonNotToTest(Tester& t) {
  const std::string& name = t.Upload().name;
  if (!UploadNameIsOneWord(name)) return {kReasonName, "blank in the name"};
  if (!UploadNameIsLiteral(name)) return {kReasonName, "wildcard in the name"};
  bool link = true;
  if (t.services.fs.IsSymbolicLink(InCurrentDirectory(name), &link) != kDosOk) {
    return {kReasonUnreadable, "cannot be read"};
  }
  if (link) return {kReasonLink, "symbolic link"};
  FileHandle file = kInvalidHandle;
  if (t.services.fs.Open(InCurrentDirectory(name), OpenMode::kRead, &file) != kDosOk) {
    return {kReasonUnreadable, "cannot be read"};
  }
  IgnoreDosError(t.services.fs.Close(file));  // only opened to prove it readable
  return {};
}

void SayNotTested(Tester& t, const Refusal& refusal) {
  TellNotTested(t, refusal.text, false);
  const std::string& name = t.Upload().name;
  Show(t, t.state.ExecutionWindow, "Upload not tested, " + refusal.text + " : " + name);
  ShowLineEnd(t, t.state.ExecutionWindow);
  AppendLogLine(t, "NOT TESTED, " + refusal.text + " : " + name + CallerPart(t.state));
  JudgeUntested(t, refusal.reason, refusal.text);
}

// The first slot (1..kArchiverSlots) whose suffix is the upload's, or 0.
int ArchiverSlot(const Configuration& config, std::string_view suffix) {
  for (size_t k = 0; k < kArchiverSlots; ++k) {
    if (config.ArchiverSuffix[k] == suffix) return static_cast<int>(k) + 1;
  }
  return 0;
}

void MoveGood(Tester& t) {
  if (!GoodIsDownload(t)) MoveUpload(t, t.state.config.MovePath);
}

// The date test sends the upload to the bad or the good directory.
void JudgeDateAndMove(Tester& t) {
  if (DateTest(t) == DateVerdict::kFail) {
    JudgeFail(t, kReasonDate);
    ReportProblem(t, ProblemKind::kDate);
    MoveUpload(t, t.state.config.BadPath);
  } else {
    JudgePass(t);
    MoveGood(t);
  }
}

// A scanner that never started or failed on its own judged nothing: the
// upload is untested, not infected. Either way it goes to the bad directory,
// and the log says what happened beside the usual line.
void RejectForScanner(Tester& t, std::string detail) {
  const UploadNotes& notes = t.Upload().notes;
  if (notes.scanner == ScannerOutcome::kNotFound) {
    JudgeUntested(t, kReasonScanner, "not found");
  } else if (notes.scanner == ScannerOutcome::kFailed) {
    JudgeUntested(t, kReasonScanner, ExitDetail(notes.scanner_exit));
  } else {
    JudgeFail(t, kReasonVirus,
              notes.findings.empty() ? std::move(detail) : ScannerFailureText(notes));
  }
  ShowScannerResult(t);
  AppendLogLine(
      t, t.Upload().name + ": " + ScannerFailureText(notes) + " < " + t.state.CallerLine);
  ReportProblem(t, ProblemKind::kScanner);
  MoveUpload(t, t.state.config.BadPath);
}

// Directories nested too deep to be scanned: an archive nobody looked into
// all through, whatever the rest of it held.
void RejectTooDeep(Tester& t) {
  TesterState& s = t.state;
  JudgeFail(t, kReasonArchive, std::string(kTooDeepForDosPaths));
  Show(t, s.ExecutionWindow,
       "Archive not looked into, " + std::string(kTooDeepForDosPaths));
  ShowLineEnd(t, s.ExecutionWindow);
  // No archiver failed: no archiver's text for it, and no exit code.
  ShowArchiverResult(t, 0,
                     ": archive not looked into, " + std::string(kTooDeepForDosPaths));
  ReportProblem(t, ProblemKind::kArchive);
  MoveUpload(t, s.config.BadPath);
}

// The listing's results that say it could not read the archive at all:
// unzip's 2 and 3 (damaged) and 9 (no ZIP, or cut short before its
// directory); arj's 2 (fatal), 3 (CRC) and 6 (cannot open).
bool ListingCouldNotRead(std::string_view kind, uint16_t result) {
  if (kind == "ZIP") return result == 2 || result == 3 || result == 9;
  if (kind == "ARJ") return result == 2 || result == 3 || result == 6;
  return false;
}

// Why the device-name step failed an upload. A listing that could not read
// the archive names a damaged archive, not a device, unless a device-named
// entry was read all the same; so does a listing that ran out of time.
void JudgeDeviceFailure(Tester& t) {
  const UploadNotes& notes = t.Upload().notes;
  const bool named = !notes.device_entry.empty();
  const bool unreadable = !named && notes.listing_exit &&
                          ListingCouldNotRead(t.Upload().suffix, *notes.listing_exit);
  if (!named && (unreadable || notes.listing_timed_out)) {
    JudgeFail(t, kReasonArchive, t.Upload().verdict.detail);
  } else {
    JudgeFail(t, kReasonDevice, t.Upload().verdict.detail);
  }
  if (unreadable) {
    AppendLogLine(t, t.Upload().name + ": archive damaged, listing exit " +
                         std::to_string(*notes.listing_exit) + " < " +
                         t.state.CallerLine);
  }
}

// The upload scanned as one file, from the download directory. Its result
// word goes to LastResult.
void ScanUploadItself(Tester& t) {
  TesterState& s = t.state;
  const bool entered = EnterDownloadPath(t) == kDosOk;
  s.ArgumentText = "  ";
  s.ArgumentText += UploadWord(t, s.config.DownloadPath);
  s.ArgumentText += s.config.ScannerOptions;
  ShowCommandLine(t, s.config.ScannerProgram, s.ArgumentText);
  // Elsewhere the scanner would look at some other file of the upload's name.
  s.LastResult = entered ? RunHiddenScanner(t, s.ArgumentText) : kProgramNotStarted;
}

// The archiver said 0 but left the work directory empty (lhasa does so for
// a file that is no LZH archive at all): nothing was tested.
void CheckSomethingWasUnpacked(Tester& t) {
  if (t.state.LastResult != 0 || !WorkDirectoryIsEmpty(t)) return;
  Show(t, t.state.ExecutionWindow, "Archiver unpacked nothing : " + t.Upload().name);
  ShowLineEnd(t, t.state.ExecutionWindow);
  JudgeFail(t, kReasonEmpty);
}

bool UnpackedNothing(const Tester& t) {
  const UploadVerdict& verdict = t.state.UploadList[t.state.CurrentUpload].verdict;
  return verdict.kind == VerdictKind::kFail && verdict.reason == kReasonEmpty;
}

}  // namespace

uint16_t DeviceNameTest(Tester& t) {
  switch (JudgeDeviceNames(t)) {
    case DeviceNameVerdict::kNoArchiver:
      return 1;
    case DeviceNameVerdict::kPass:
      ShowDeviceNamesPassed(t);
      return 0;
    case DeviceNameVerdict::kFail:
      break;
  }
  JudgeDeviceFailure(t);
  MoveUpload(t, t.state.config.BadPath, /*single_line_end=*/true);
  ReportProblem(t, ProblemKind::kDeviceTest);
  ShowDeviceNamesFailed(t);
  return 1;
}

void TestUploads(Tester& t) {
  TesterState& s = t.state;
  // Whatever an earlier run left in the work directory is no upload's own;
  // half-made copies of a killed run go from where the uploads are moved.
  if (!s.UploadList.empty()) {
    PurgeWorkDirectory(t);
    t.services.fs.RemoveKilledCopies(s.config.MovePath);
    t.services.fs.RemoveKilledCopies(s.config.BadPath);
  }
  for (size_t i = 0; i < s.UploadList.size(); ++i) {
    s.CurrentUpload = i;
    UploadEntry& upload = s.UploadList[i];
    upload.verdict = UploadVerdict{};
    upload.notes = UploadNotes{};
    if (EnterDownloadPath(t) != kDosOk ||
        !IsPlainFile(t.services.fs, InCurrentDirectory(upload.name))) {
      continue;
    }
    upload.suffix = AsciiUpperCase(upload.suffix);
    const Refusal refusal = ReasonNotToTest(t);
    LogReception(t);
    s.LastResult = 0;
    if (!refusal.reason.empty()) {
      SayNotTested(t, refusal);
      continue;
    }
    // What no archiver unpacks is scanned as it is, like a program file:
    // scanning the empty work directory instead would pass it unseen.
    const int slot = ArchiverSlot(s.config, upload.suffix);
    if (slot != 0) {
      ExtractArchive(t, slot);
      if (upload.verdict.kind != VerdictKind::kUntested) {
        LookInsideUnpacked(t);
        FinishUpload(t);
      }
    } else if (UploadShowsArchive(t)) {
      ExtractByContent(t);
      FinishUpload(t);
    } else {
      TestProgramFile(t);
    }
    InsertBanner(t);
  }
}

void ExtractArchive(Tester& t, int slot) {
  TesterState& s = t.state;
  const size_t k = static_cast<size_t>(slot - 1);
  ShowTestStep(t, kStepProcessing);
  ShowTestStep(t, kStepDeviceNames);
  s.LastResult = DeviceNameTest(t);
  if (s.LastResult == 1) {
    JudgeFail(t, kReasonDevice);
    return;
  }

  // Every upload is judged on its own files: extraction starts only in an
  // empty work directory.
  const bool work_is_empty = PurgeWorkDirectory(t);

  // The archiver unpacks into the current directory: should the work
  // directory not be entered, it must not run wherever that is instead.
  DosFileSystem& fs = t.services.fs;
  const bool work_is_entered =
      fs.SelectDrive(s.WorkDrive) == kDosOk && fs.ChangeDirectory(s.WorkDir) == kDosOk;

  s.ArgumentText = "  ";
  if (t.Upload().suffix == "ARJ") s.ArgumentText += ' ';
  s.ArgumentText += s.config.ArchiverOptions[k];
  s.ArgumentText += ' ';
  s.ArgumentText += s.config.DownloadPath;
  s.ArgumentText += '\\';
  s.ArgumentText += t.Upload().name;

  std::string shown = s.config.WorkPath;
  if (s.config.WorkPath.size() > 3) shown += '\\';
  ShowCommandLine(t, shown + s.config.ArchiverProgram[k], s.ArgumentText);

  ShowTestStep(t, kStepIntegrity);
  if (!work_is_empty || !work_is_entered) {
    const std::string failure = work_is_empty ? "entered" : "emptied";
    Show(t, s.ExecutionWindow,
         "Work directory cannot be " + failure + " : " + s.config.WorkPath);
    ShowLineEnd(t, s.ExecutionWindow);
    AppendLogLine(t, "Work directory cannot be " + failure + ", " + t.Upload().name +
                         " not unpacked" + CallerPart(s));
    JudgeUntested(t, kReasonWorkDirectory, s.config.WorkPath);
    // The host's fault, not the upload's: it stays where it is, untested.
    TellNotTested(t, "work directory cannot be " + failure, true);
    return;
  }
  s.LastResult = RunHidden(t, StepCall(t, ChildStep::kExtraction,
                                       s.config.ArchiverProgram[k], s.ArgumentText));
  CheckSomethingWasUnpacked(t);
}

void TestProgramFile(Tester& t) {
  TesterState& s = t.state;
  ShowTestStep(t, kStepProcessing);
  const bool entered = EnterDownloadPath(t) == kDosOk;
  s.ArgumentText = "  ";
  s.ArgumentText += UploadWord(t, s.config.DownloadPath);
  s.ArgumentText += s.config.ScannerOptions;
  ShowCommandLine(t, s.config.ScannerProgram, s.ArgumentText);

  ShowTestStep(t, kStepScan);
  // Elsewhere the scanner would look at some other file of the upload's name.
  s.LastResult = entered ? RunHiddenScanner(t, s.ArgumentText) : kProgramNotStarted;

  if (s.LastResult == 0) {
    SendOkThenShow(t);
    JudgeDateAndMove(t);
  } else {
    RejectForScanner(t, ExitDetail(s.LastResult));
  }
  ReturnToStart(t);
}

void FinishUpload(Tester& t) {
  TesterState& s = t.state;
  // Where the upload lies; the steps below go by full paths.
  IgnoreDosError(EnterDownloadPath(t));

  const bool unpacked_nothing = UnpackedNothing(t);
  if (s.LastResult != 0 || unpacked_nothing) {
    JudgeFail(t, kReasonArchive, ExitDetail(s.LastResult));
    ShowArchiverResult(t, s.LastResult, unpacked_nothing ? kNothingUnpacked : "");
    ReportProblem(t, ProblemKind::kArchive);
    MoveUpload(t, s.config.BadPath);
    ClearWorkDirectory(t);
    PurgeWorkDirectory(t);
    return;
  }

  ShowOk(t);
  ReturnToStart(t);

  s.ArgumentText = " ";
  s.ArgumentText += s.config.ScannerOptions;
  ShowCommandLine(t, s.config.ScannerProgram, s.ArgumentText);

  ShowTestStep(t, kStepScan);
  {
    HiddenChildOutput hidden(t);
    ScanWorkTree(t, s.config.ScannerProgram, s.ArgumentText);
  }

  // The archive as a whole as well: what the archiver could not unpack or
  // passed over (a second entry of the same name, a kind nested inside, an
  // archive of another kind under this suffix) is looked at there.
  std::string detail = "work directory";
  if (!s.ScannerFailed) {
    ScanUploadItself(t);
    if (s.LastResult != 0) {
      s.ScannerFailed = true;
      detail = ExitDetail(s.LastResult);
    }
    ReturnToStart(t);
  }

  if (s.ScannerFailed) {
    RejectForScanner(t, detail);
  } else if (s.WalkTooDeep) {
    RejectTooDeep(t);
  } else {
    SendOkThenShow(t);
    JudgeDateAndMove(t);
  }

  ReturnToStart(t);
  ClearWorkDirectory(t);
  PurgeWorkDirectory(t);
}

uint16_t RunMove(Tester& t, std::string_view destination) {
  const TesterState& s = t.state;
  if (t.services.mover != nullptr) {
    return t.services.mover->Move(UploadPathIn(t, s.config.DownloadPath), destination);
  }
  return RunHidden(t, StepCall(t, ChildStep::kMove, s.config.MoveProgram, s.ArgumentText,
                               destination));
}

void MoveUpload(Tester& t, std::string_view destination, bool single_line_end) {
  TesterState& s = t.state;
  const std::string& name = t.Upload().name;
  s.ArgumentText = " ";
  s.ArgumentText += s.config.DownloadPath;
  s.ArgumentText += '\\';
  s.ArgumentText += name;
  s.ArgumentText += ' ';
  s.ArgumentText += destination;
  s.ArgumentText += ' ';
  s.ArgumentText += s.config.MoveOptions;

  ShowLineEnd(t, s.ExecutionWindow);
  ShowCommandLine(t, s.config.MoveProgram, s.ArgumentText);
  if (!single_line_end) ShowLineEnd(t, s.ExecutionWindow);

  // A move program such as mv renames the upload to the destination's name
  // when no such directory exists, and the next upload's move would then
  // overwrite it.
  if (!IsEnterableDirectory(t.services.fs, destination)) {
    SayNotMoved(t, "no directory " + std::string(destination));
    s.LastResult = kProgramNotStarted;
    return;
  }
  MoveSafely(t, destination);
}

void SayNotMoved(Tester& t, const std::string& why, std::optional<uint16_t> result) {
  const std::string& name = t.Upload().name;
  Show(t, t.state.ExecutionWindow,
       "Upload not moved, " + why + (result ? ", Err=" + std::to_string(*result) : ""));
  ShowLineEnd(t, t.state.ExecutionWindow);
  AppendLogLine(
      t, "NOT MOVED, " + why + " : " + name +
             (result ? CallerPartWithResult(t.state, *result) : CallerPart(t.state)));
}

// A move across file systems is a copy and an erase: on a full disk mv
// leaves a truncated copy at the destination, and it truncates a file of
// the same name that was there before it knows the copy will fail. So a
// file already there is first set aside under a second name and put back
// when the move fails, and whatever the failed move left under the
// upload's name is erased. The move counts as made when the upload has
// left the download directory and lies at the destination, whatever the
// program said.
void MoveSafely(Tester& t, std::string_view destination) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  const std::string source = UploadPathIn(t, s.config.DownloadPath);
  const std::string target = UploadPathIn(t, destination);
  // Already where it is to go: a second name and an erase would only risk it.
  if (fs.HostPath(source) == fs.HostPath(target)) return;

  uint16_t attributes = 0;
  // Nothing to move (the device test moved it already): the program finds
  // no file, and nothing at the destination is the upload's doing.
  if (fs.GetAttributes(source, &attributes) != kDosOk) {
    s.LastResult = RunMove(t, destination);
    return;
  }
  std::string aside;
  if (fs.GetAttributes(target, &attributes) == kDosOk) {
    aside = (attributes & kAttrDirectory) == 0 ? ClaimSecondName(t, destination, target)
                                               : std::string();
    if (aside.empty() || fs.Erase(target) != kDosOk) {
      if (!aside.empty()) IgnoreDosError(fs.Erase(aside));  // a spare copy only
      SayNotMoved(t, "cannot set aside " + target);
      s.LastResult = kProgramNotStarted;
      return;
    }
  }

  s.LastResult = RunMove(t, destination);

  uint16_t ignored = 0;
  const bool source_left = fs.GetAttributes(source, &ignored) == kDosOk;
  if (!source_left && IsPlainFile(fs, target)) {
    if (!aside.empty()) IgnoreDosError(fs.Erase(aside));  // a spare copy only
    return;
  }
  // The upload is still in the download directory: what lies under its
  // name at the destination is a partial copy.
  // Should either step fail, the earlier file still lies whole under its
  // second name; the failed move is what is reported.
  if (source_left) IgnoreDosError(fs.Erase(target));
  if (!aside.empty()) IgnoreDosError(fs.Rename(aside, target));
  SayNotMoved(t, "move failed", s.LastResult);
}

}  // namespace zelm
