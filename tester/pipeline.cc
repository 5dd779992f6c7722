#include "tester/pipeline.h"

#include <string>

#include "tester/banner.h"
#include "tester/datetest.h"
#include "tester/devicenames.h"
#include "tester/display.h"
#include "tester/places.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/upload_words.h"
#include "tester/worktree.h"

namespace zelm {
namespace {

constexpr std::string_view kOkToCaller = "  Ok  !";
constexpr std::string_view kOkInWindow = "  Ok !";

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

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

// Why an upload cannot be handed to the outside programs at all; empty when
// it can. A name with a blank would reach them as several words; what the
// tester cannot read (a FIFO, a device, a file without read permission)
// they could not judge, and a FIFO would keep the listing waiting for ever.
std::string ReasonNotToTest(Tester& t) {
  const std::string& name = t.Upload().name;
  if (!UploadNameIsOneWord(name)) return "blank in the name";
  FileHandle file = kInvalidHandle;
  if (t.services.fs.Open(InCurrentDirectory(name), OpenMode::kRead, &file) != kDosOk) {
    return "cannot be read";
  }
  t.services.fs.Close(file);
  return "";
}

void SayNotTested(Tester& t, const std::string& reason) {
  const std::string& name = t.Upload().name;
  Show(t, t.state.ExecutionWindow, "Upload not tested, " + reason + " : " + name);
  ShowLineEnd(t, t.state.ExecutionWindow);
  AppendLogLine(t, "NOT TESTED, " + reason + " : " + name + " < " + t.state.CallerLine);
}

void MoveGood(Tester& t) {
  if (!GoodIsDownload(t)) MoveUpload(t, t.state.config.MovePath);
}

}  // namespace

void TestUploads(Tester& t) {
  TesterState& s = t.state;
  // Whatever an earlier run left in the work directory is no upload's own.
  if (!s.UploadList.empty()) PurgeWorkDirectory(t);
  for (size_t i = 0; i < s.UploadList.size(); ++i) {
    s.CurrentUpload = i;
    UploadEntry& upload = s.UploadList[i];
    EnterDownloadPath(t);
    if (!IsPlainFile(t.services.fs, InCurrentDirectory(upload.name))) continue;
    upload.suffix = UpperCase(upload.suffix);
    const std::string reason = ReasonNotToTest(t);
    LogReception(t);
    s.LastResult = 0;
    if (!reason.empty()) {
      SayNotTested(t, reason);
      continue;
    }
    int slot = 0;
    for (int k = 1; k <= 4 && slot == 0; ++k) {
      if (upload.suffix == s.config.ArchiverSuffix[static_cast<size_t>(k - 1)]) slot = k;
    }
    if (slot != 0) {
      ExtractArchive(t, slot);
      FinishUpload(t);
    } else if (upload.suffix == "EXE") {
      TestProgramFile(t);
    } else {
      FinishUpload(t);
    }
    InsertBanner(t);
  }
}

void ExtractArchive(Tester& t, int slot) {
  TesterState& s = t.state;
  const size_t k = static_cast<size_t>(slot - 1);
  ShowTestStep(t, 0);
  ShowTestStep(t, 4);
  s.LastResult = DeviceNameTest(t);
  if (s.LastResult == 1) return;

  // Every upload is judged on its own files: extraction starts only in an
  // empty work directory.
  const bool work_is_empty = PurgeWorkDirectory(t);

  DosFileSystem& fs = t.services.fs;
  fs.SelectDrive(s.WorkDrive);
  fs.ChangeDirectory(s.WorkDir);

  s.ArgumentText = "  ";
  if (t.Upload().suffix == "ARJ") s.ArgumentText += ' ';
  s.ArgumentText += s.config.ArchiverOptions[k];
  s.ArgumentText += ' ';
  s.ArgumentText += s.config.DownloadPath;
  s.ArgumentText += '\\';
  s.ArgumentText += t.Upload().name;

  std::string shown = s.config.WorkPath;
  if (s.config.WorkPath.size() > 3) shown += '\\';
  shown += s.config.ArchiverProgram[k];
  shown += s.ArgumentText;
  Show(t, s.ExecutionWindow, shown);
  ShowLineEnd(t, s.ExecutionWindow);

  ShowTestStep(t, 1);
  if (!work_is_empty) {
    Show(t, s.ExecutionWindow, "Work directory cannot be emptied : " + s.config.WorkPath);
    ShowLineEnd(t, s.ExecutionWindow);
    AppendLogLine(t, "Work directory cannot be emptied, " + t.Upload().name +
                         " not unpacked < " + s.CallerLine);
    s.LastResult = kProgramNotStarted;
    return;
  }
  t.services.fileutil.HideChildOutput();
  s.LastResult =
      t.services.runner.RunProgram(s.config.ArchiverProgram[k], s.ArgumentText);
  t.services.fileutil.RestoreChildOutput();
}

void TestProgramFile(Tester& t) {
  TesterState& s = t.state;
  ShowTestStep(t, 0);
  EnterDownloadPath(t);

  s.ArgumentText = "  ";
  s.ArgumentText += UploadWord(t, s.config.DownloadPath);
  s.ArgumentText += s.config.ScannerOptions;

  Show(t, s.ExecutionWindow, s.config.ScannerProgram);
  Show(t, s.ExecutionWindow, s.ArgumentText);
  ShowLineEnd(t, s.ExecutionWindow);

  ShowTestStep(t, 2);
  t.services.fileutil.HideChildOutput();
  s.LastResult = t.services.runner.RunProgram(s.config.ScannerProgram, s.ArgumentText);
  t.services.fileutil.RestoreChildOutput();

  if (s.LastResult == 0) {
    SendOkThenShow(t);
    if (DateTest(t) == DateVerdict::kPass) {
      MoveGood(t);
    } else {
      ReportProblem(t, ProblemKind::kDate);
      MoveUpload(t, s.config.BadPath);
    }
  } else {
    ShowScannerResult(t);
    ReportProblem(t, ProblemKind::kScanner);
    MoveUpload(t, s.config.BadPath);
  }
  ReturnToStart(t);
}

void FinishUpload(Tester& t) {
  TesterState& s = t.state;
  EnterDownloadPath(t);

  if (s.LastResult != 0) {
    ShowArchiverResult(t, s.LastResult);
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
  Show(t, s.ExecutionWindow, s.config.ScannerProgram);
  Show(t, s.ExecutionWindow, s.ArgumentText);
  ShowLineEnd(t, s.ExecutionWindow);

  ShowTestStep(t, 2);
  t.services.fileutil.HideChildOutput();
  ScanWorkTree(t, s.config.ScannerProgram, s.ArgumentText);
  t.services.fileutil.RestoreChildOutput();

  if (s.ScannerFailed) {
    ShowScannerResult(t);
    ReportProblem(t, ProblemKind::kScanner);
    MoveUpload(t, s.config.BadPath);
  } else {
    SendOkThenShow(t);
    if (DateTest(t) == DateVerdict::kFail) {
      ReportProblem(t, ProblemKind::kDate);
      MoveUpload(t, s.config.BadPath);
    } else {
      MoveGood(t);
    }
  }

  ReturnToStart(t);
  ClearWorkDirectory(t);
  PurgeWorkDirectory(t);
}

void MoveUpload(Tester& t, std::string_view destination, bool single_line_end) {
  TesterState& s = t.state;
  s.ArgumentText = " ";
  s.ArgumentText += s.config.DownloadPath;
  s.ArgumentText += '\\';
  s.ArgumentText += t.Upload().name;
  s.ArgumentText += ' ';
  s.ArgumentText += destination;
  s.ArgumentText += ' ';
  s.ArgumentText += s.config.MoveOptions;

  ShowLineEnd(t, s.ExecutionWindow);
  Show(t, s.ExecutionWindow, s.config.MoveProgram);
  Show(t, s.ExecutionWindow, s.ArgumentText);
  ShowLineEnd(t, s.ExecutionWindow);
  if (!single_line_end) ShowLineEnd(t, s.ExecutionWindow);

  // A move program such as mv renames the upload to the destination's name
  // when no such directory exists, and the next upload's move would then
  // overwrite it.
  if (!IsEnterableDirectory(t.services.fs, destination)) {
    const std::string missing(destination);
    Show(t, s.ExecutionWindow, "Upload not moved, no directory " + missing);
    ShowLineEnd(t, s.ExecutionWindow);
    AppendLogLine(t, "NOT MOVED, no directory " + missing + " : " + t.Upload().name +
                         " < " + s.CallerLine);
    s.LastResult = kProgramNotStarted;
    return;
  }
  t.services.fileutil.HideChildOutput();
  s.LastResult = t.services.runner.RunProgram(s.config.MoveProgram, s.ArgumentText);
  t.services.fileutil.RestoreChildOutput();
}

}  // namespace zelm
