#include "tester/banner.h"

#include <string>

#include "tester/child_rules.h"
#include "tester/child_watch.h"
#include "tester/devicenames.h"
#include "tester/display.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/upload_words.h"

namespace zelm {
namespace {

// The stamped copy takes the upload's place by a rename. When the work
// directory lies on another file system than the good one, the copy first
// gets a second name beside the upload.
void PutInPlace(Tester& t, const std::string& stamped, const std::string& upload) {
  DosFileSystem& fs = t.services.fs;
  if (fs.Rename(stamped, upload) == kDosOk) return;
  const std::string beside =
      ClaimSecondName(t, t.state.config.MovePath, stamped, SecondName::kCopy);
  if (!beside.empty() && fs.Rename(beside, upload) != kDosOk) {
    IgnoreDosError(fs.Erase(beside));  // the upload stays, only unstamped
  }
}

}  // namespace

void InsertBanner(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  const std::string& banner = s.config.BannerFile;
  if (!IsPlainFile(fs, banner)) return;

  s.ToolProgram.clear();
  // Where the upload now lies; nothing below relies on it, every path is full.
  IgnoreDosError(fs.SelectDrive(s.MoveDrive));
  IgnoreDosError(fs.ChangeDirectory(s.MoveDir));

  const std::string& kind = t.Upload().suffix;
  const bool zip = kind == "ZIP" && AnySlotHasSuffix(s.config, "ZIP");
  const bool arj = kind == "ARJ" && AnySlotHasSuffix(s.config, "ARJ");
  if (banner != "NONE" && (zip || arj)) {
    ChildOutputToWindow shown(t);
    s.ToolProgram = zip ? std::string("pkzip") : FirstSlotProgram(s.config, "ARJ");
    // zip and arj erase the archive before they rename their new one over
    // it; killed in between, the accepted upload would be left under a
    // temporary name. So they stamp a copy in the work directory, which is
    // renamed over the upload once they succeeded: the upload exists under
    // its own name at every moment, and a kill leaves the copy only where
    // the next run empties. (A hard link would not do: zip writes a file
    // with two names back into it, in place.)
    const std::string upload = UploadPathIn(t, s.config.MovePath);
    const std::string stamped =
        ClaimSecondName(t, s.config.WorkPath, upload, SecondName::kCopy);
    if (stamped.empty()) {
      ReturnToStart(t);
      return;
    }
    // The program finds the copy by its name in the current directory:
    // anywhere else it would make or stamp some other archive.
    if (fs.SelectDrive(s.WorkDrive) != kDosOk ||
        fs.ChangeDirectory(s.WorkDir) != kDosOk) {
      IgnoreDosError(fs.Erase(stamped));  // else the next purge takes it
      ReturnToStart(t);
      return;
    }
    const std::string name = stamped.substr(stamped.rfind('\\') + 1);
    s.ArgumentText.assign(1, ' ');
    if (arj) {
      s.ArgumentText += " c -z";
      s.ArgumentText += banner;
      s.ArgumentText += "  ";
      s.ArgumentText += name;
      ProgramCall call = StepCall(t, ChildStep::kBanner, s.ToolProgram, s.ArgumentText);
      call.output = &shown;
      s.LastResult = t.services.runner.Run(call).word;
      t.services.screen.Invalidate();
      Show(t, s.ExecutionWindow, s.ToolProgram);
      Show(t, s.ExecutionWindow, s.ArgumentText);
    } else {
      s.ArgumentText += s.ToolProgram;
      s.ArgumentText += ' ';
      s.ArgumentText += name;
      s.ArgumentText += " -z <";
      s.ArgumentText += banner;
      ProgramCall call = CommandCallFor(s.ArgumentText);
      call.rules = RulesFor(t, ChildStep::kBanner);
      call.output = &shown;
      s.LastResult = t.services.runner.Run(call).word;
      t.services.screen.Invalidate();
      Show(t, s.ExecutionWindow, s.ArgumentText);
    }
    ShowLineEnd(t, s.ExecutionWindow);
    ShowLineEnd(t, s.ExecutionWindow);
    // A stamping that failed leaves the upload as it was.
    if (s.LastResult == 0) PutInPlace(t, stamped, upload);
    // Gone after a rename; whatever stays, the next purge takes.
    IgnoreDosError(fs.Erase(stamped));
    // Without pkzip along PATH (it is zip under another name) every ZIP
    // would go unstamped without a word.
    if (s.LastResult == kProgramNotStarted) {
      AppendLogLine(t, t.Upload().name + ": banner skipped, " + s.ToolProgram +
                           " could not be started < " + s.CallerLine);
    }
  }
  ReturnToStart(t);
}

}  // namespace zelm
