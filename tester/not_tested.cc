/*
 * Shows the sysop and sends the caller a line saying the upload was not tested and why, then adds
 * that line, stamped and naming the upload and caller, to the report file.
 */
#include "tester/not_tested.h"

#include <string>

#include "tester/caller_part.h"
#include "tester/display.h"
#include "tester/report.h"

namespace zelm {

void TellNotTested(Tester& t, std::string_view why, bool heading_open) {
  TesterState& s = t.state;
  // An open heading's line is ended before the refusal is shown; otherwise the Processing step is
  // shown first.
  if (heading_open) {
    ShowLineEnd(t, s.ResultWindow);
    SendCrLfToCaller(t);
  } else {
    ShowTestStep(t, kStepProcessing);
  }
  const std::string line = "Upload not tested, " + std::string(why);
  Show(t, s.ResultWindow, line);
  ShowLineEnd(t, s.ResultWindow);
  ShowLineEnd(t, s.ResultWindow);
  SendToCaller(t, line);
  SendCrLfToCaller(t);
  SendCrLfToCaller(t);

  // A report file of NONE means no report line is written.
  if (s.config.ReportFile == "NONE") return;
  ReturnToStart(t);
  DosFileSystem& fs = t.services.fs;
  FileHandle file = OpenForAdding(t, s.config.ReportFile);
  WriteStamp(t, file);
  IgnoreDosError(fs.Write(file, LogText(line + ": " + t.Upload().name + CallerPart(s))));
  IgnoreDosError(fs.Write(file, "\r\n"));
  IgnoreDosError(fs.Close(file));
}

}  // namespace zelm
