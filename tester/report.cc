/*
 * Shows each test step's heading in the two windows and sends it to the caller, and adds stamped
 * lines to the report file and the log. ReportProblem and LogReception first go back to StartDrive
 * and StartDir, so that relative paths resolve there. They then open the file with OpenForAdding,
 * write WriteStamp's line head, the fields passed through LogText and CR LF, and close the file.
 * OpenForAdding appends to a plain file or creates a missing one, but it refuses a name that
 * carries the hidden, system, volume or directory attribute. Every write result is ignored, so a
 * lost line never stops the run.
 */
#include "tester/report.h"

#include <array>
#include <string>

#include "tester/display.h"

namespace zelm {
namespace {

// Both files use DOS line ends whatever the host is.
constexpr std::string_view kCrLf = "\r\n";

// Indexed by the step constants in report.h. Entry 0 is completed with the upload's name. Entries
// 1 to 4 end in a space so that the step's result can follow on the same line.
constexpr std::array<std::string_view, 5> kStepTexts{
    "Processing : ",
    "Testing Archive File Integrity ...... ",
    "Scanning Archive File for Viruses ... ",
    "Testing Archive File for Valid Date ... ",
    "Testing Archive File for Scratch .... ",
};

std::string_view ProblemText(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kArchive:
      return "Archive problem: ";
    case ProblemKind::kScanner:
      return "Scanner problem: ";
    case ProblemKind::kDate:
      return "Date problem: ";
    case ProblemKind::kDeviceTest:
      return "Device Test problem: ";
  }
  // Reached only when `kind` holds a value that none of the cases names; the line then has no
  // prefix.
  return "";
}

}  // namespace

// Month, day and hour are not padded, while the minute always has two digits: hour 9, minute 5
// gives "9:05" and hour 14, minute 30 gives "14:30".
std::string StampText(const RunStamp& run) {
  std::string text = std::to_string(run.month) + "/" + std::to_string(run.day) + "/" +
                     std::to_string(run.year) + " - " + std::to_string(run.hour) + ":";
  if (run.minute < 10) text += '0';
  text += std::to_string(run.minute);
  // A fixed separator, compared byte for byte by the tests as kArrow.
  text += " \xC4\xC4> ";
  return text;
}

std::string LogText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    // The cast makes bytes 0x80 and above compare as large even where char is signed, so they are
    // kept; only 0x00 to 0x1F become '?'.
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return safe;
}

bool IsPlainFile(DosFileSystem& fs, std::string_view path) {
  uint16_t attributes = 0;
  // A failed lookup, as for a missing path, also returns false. OpenForAdding tells this case
  // apart from a refused file.
  if (fs.GetAttributes(path, &attributes) != kDosOk) return false;
  return (attributes & (kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory)) == 0;
}

void ShowTestStep(Tester& t, int step) {
  TesterState& s = t.state;
  // An out-of-range step does nothing.
  if (step < 0 || step >= static_cast<int>(kStepTexts.size())) return;
  if (step == 0) {
    const std::string& name = t.Upload().name;
    Show(t, s.ExecutionWindow, kStepTexts[0]);
    Show(t, s.ExecutionWindow, name);
    ShowLineEnd(t, s.ExecutionWindow);
    // Made current before the caller output; callers expect ResultWindow to be current afterwards.
    t.services.screen.MakeCurrent(s.ResultWindow);
    SendToCaller(t, kStepTexts[0]);
    SendToCaller(t, name);
    Show(t, s.ResultWindow, kStepTexts[0]);
    Show(t, s.ResultWindow, name);
    ShowLineEnd(t, s.ResultWindow);
    SendCrLfToCaller(t);
    return;
  }
  // The heading is left without a line end, so the result mark that ShowResult-style code writes
  // next lands on the same line. ExecutionWindow is not touched.
  Show(t, s.ResultWindow, kStepTexts[static_cast<size_t>(step)]);
  SendToCaller(t, kStepTexts[static_cast<size_t>(step)]);
}

// The report and the log are written as far as they can be: a line that
// cannot be written is lost and the run goes on.
void ReportProblem(Tester& t, ProblemKind kind) {
  TesterState& s = t.state;
  // The comparison is exact and case-sensitive: "none" is a file name. It also returns before
  // ReturnToStart, so the current place stays unchanged.
  if (s.config.ReportFile == "NONE") return;
  ReturnToStart(t);
  DosFileSystem& fs = t.services.fs;
  FileHandle file = OpenForAdding(t, s.config.ReportFile);
  WriteStamp(t, file);
  IgnoreDosError(fs.Write(file, ProblemText(kind)));
  IgnoreDosError(fs.Write(file, LogText(t.Upload().name)));
  IgnoreDosError(fs.Write(file, " < "));
  IgnoreDosError(fs.Write(file, LogText(s.CallerLine)));
  IgnoreDosError(fs.Write(file, " > Err="));
  // Written in decimal, in full: 65535 gives "Err=65535".
  IgnoreDosError(fs.Write(file, std::to_string(s.LastResult)));
  IgnoreDosError(fs.Write(file, kCrLf));
  IgnoreDosError(fs.Close(file));
}

void LogReception(Tester& t) {
  TesterState& s = t.state;
  ReturnToStart(t);
  DosFileSystem& fs = t.services.fs;
  FileHandle file = OpenForAdding(t, s.LogFilePath);
  WriteStamp(t, file);
  IgnoreDosError(fs.Write(file, "RECEIVING : "));
  IgnoreDosError(fs.Write(file, LogText(t.Upload().name)));
  IgnoreDosError(fs.Write(file, " BY "));
  IgnoreDosError(fs.Write(file, LogText(s.CallerLine)));
  IgnoreDosError(fs.Write(file, kCrLf));
  IgnoreDosError(fs.Close(file));
}

void WriteStamp(Tester& t, FileHandle file) {
  IgnoreDosError(t.services.fs.Write(file, StampText(t.state.Run)));
}

FileHandle OpenForAdding(Tester& t, std::string_view path) {
  DosFileSystem& fs = t.services.fs;
  FileHandle file = kInvalidHandle;
  // IsPlainFile is false both for a missing name and for a refused one; the second GetAttributes
  // call below separates the two.
  if (IsPlainFile(fs, path)) {
    IgnoreDosError(fs.OpenForAppend(path, &file));  // failed, it stays invalid
    return file;
  }
  // Something of that name that is not a plain file (hidden, system, a
  // directory) is never truncated: the line is lost instead of the file.
  uint16_t attributes = 0;
  if (fs.GetAttributes(path, &attributes) == kDosOk) return kInvalidHandle;
  IgnoreDosError(fs.Create(path, &file));  // failed, it stays invalid
  return file;
}

void ReturnToStart(Tester& t) {
  DosFileSystem& fs = t.services.fs;
  // The run began there; every step after this one goes by its own paths.
  IgnoreDosError(fs.SelectDrive(t.state.StartDrive));
  IgnoreDosError(fs.ChangeDirectory(t.state.StartDir));
}

}  // namespace zelm
