#include "tester/run.h"

#include <memory>

#include "platform/dos_text.h"
#include "platform/option_words.h"
#include "tester/caller_part.h"
#include "tester/config.h"
#include "tester/confinement_check.h"
#include "tester/display.h"
#include "tester/dropfile.h"
#include "tester/judge.h"
#include "tester/pipeline.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/root_warning.h"
#include "tester/uploads.h"
#include "tester/work_guard.h"

namespace zelm {
namespace {

// The plain screen is the host's standard output: its line end is LF.
constexpr std::string_view kConsoleLineEnd = "\n";
constexpr std::string_view kDone = "ZELMOR is done ...";

void UsageStop(Console& console) {
  console.Write(kConsoleLineEnd);
  console.Write("Please verify the Path, Zelmor.cfg must be found ...");
  console.Write(kConsoleLineEnd);
  console.Write(kConsoleLineEnd);
  console.Write("Syntax is:     - ZELMxxxx [path name] <file1> <filex>");
  console.Write(kConsoleLineEnd);
  console.Write(std::string(10, '\xC4'));
  console.Write(kConsoleLineEnd);
  console.Write(kConsoleLineEnd);
  console.Write(kConsoleLineEnd);
}

void SayDone(Tester& t) {
  SendCrLfToCaller(t);
  SendToCaller(t, kDone);
  SendCrLfToCaller(t);
  SendCrLfToCaller(t);
  ShowLineEnd(t, t.state.ResultWindow);
  Show(t, t.state.ResultWindow, kDone);
  ShowLineEnd(t, t.state.ResultWindow);
  ShowLineEnd(t, t.state.ResultWindow);
}

// A stall time as the log gives it: "30 s", "0.5 s" (to a tenth).
std::string StallText(int64_t micros) {
  const int64_t tenths = (micros + 50'000) / 100'000;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " s";
}

// The caller's bytes leave in the background while the tests go on; the run
// ends once they are out. A line the caller stopped reading has been given
// up on the way (or is now, when it fell too far behind), and the log says
// so once.
void FinishCallerLine(Tester& t) {
  if (t.state.LocalMode) return;
  CallerLine& caller = t.services.caller;
  caller.Finish();
  if (caller.GivenUp()) {
    AppendLogLine(t, "CALLER LINE GIVEN UP, it took no byte for " +
                         StallText(caller.StallMicros()) + CallerPart(t.state));
  }
}

}  // namespace

void WriteUsageStop(Console& console) {
  console.Write(kConsoleLineEnd);
  UsageStop(console);
}

bool BeginTester(TesterState& state, DosFileSystem& fs, Console& console) {
  if (LoadTesterConfiguration(state, fs)) return true;
  WriteUsageStop(console);
  return false;
}

bool RunUploads(Tester& t) {
  BeginRun(t);
  ShowFreeSpace(t);
  CollectUploads(t);
  // The work directory is emptied after every upload, so it is checked
  // before the first one; with nothing to test there is nothing to refuse.
  std::unique_ptr<WorkDirectoryClaim> claim;
  if (!t.state.UploadList.empty()) {
    if (CheckChildConfinement(t)) claim = ClaimWorkDirectory(t);
    if (!claim) {
      ReturnToStart(t);
      // Every run ends so, on the screen and to the caller.
      SayDone(t);
      return false;
    }
  }
  LogRunAsRoot(t);
  // zelmor has shown and logged each verdict on the way; it keeps none.
  JudgeUploads(t);
  claim.reset();
  ReturnToStart(t);
  SayDone(t);
  return true;
}

int ContinueTester(Tester& t) {
  // Start-up's line end on the plain screen, written once the configuration
  // has told whether standard output is the caller's line: the services'
  // console then writes nowhere.
  t.services.console.Write(kConsoleLineEnd);
  OpenTesterWindows(t);
  ReadDropFile(t);
  TitleTesterWindows(t);
  ShowHeader(t);
  bool tested = RunUploads(t);
  FinishCallerLine(t);
  CloseTesterWindows(t);
  return tested ? 0 : kExitUnsafeWorkDirectory;
}

int RunTester(Tester& t) {
  if (!BeginTester(t.state, t.services.fs, t.services.console)) return kExitUsage;
  return ContinueTester(t);
}

}  // namespace zelm
