#include "tester/banner.h"

#include <string>

#include "tester/devicenames.h"
#include "tester/display.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/upload_words.h"

namespace zelm {
void InsertBanner(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  const std::string& banner = s.config.BannerFile;
  if (!IsPlainFile(fs, banner)) return;

  s.ToolProgram.clear();
  fs.SelectDrive(s.MoveDrive);
  fs.ChangeDirectory(s.MoveDir);

  const std::string& kind = t.Upload().suffix;
  const bool zip = kind == "ZIP" && AnySlotHasSuffix(s.config, "ZIP");
  const bool arj = kind == "ARJ" && AnySlotHasSuffix(s.config, "ARJ");
  if (banner != "NONE" && (zip || arj)) {
    s.ToolProgram = zip ? std::string("pkzip") : FirstSlotProgram(s.config, "ARJ");
    // zip and arj erase the archive before they rename their new one over
    // it; killed in between, the accepted upload would be left under a
    // temporary name. So they stamp a copy, which is renamed over the
    // upload's own name once they succeeded: the upload exists under its
    // name at every moment. (A hard link would not do: zip writes a file
    // with two names back into it, in place.)
    const std::string stamped = ClaimSecondName(
        t, s.config.MovePath, UploadPathIn(t, s.config.MovePath), SecondName::kCopy);
    if (stamped.empty()) {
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
      s.LastResult = t.services.runner.RunProgram(s.ToolProgram, s.ArgumentText);
      t.services.screen.Invalidate();
      Show(t, s.ExecutionWindow, s.ToolProgram);
      Show(t, s.ExecutionWindow, s.ArgumentText);
    } else {
      s.ArgumentText += s.ToolProgram;
      s.ArgumentText += ' ';
      s.ArgumentText += name;
      s.ArgumentText += " -z <";
      s.ArgumentText += banner;
      s.LastResult = t.services.runner.RunCommand(s.ArgumentText);
      t.services.screen.Invalidate();
      Show(t, s.ExecutionWindow, s.ArgumentText);
    }
    ShowLineEnd(t, s.ExecutionWindow);
    ShowLineEnd(t, s.ExecutionWindow);
    // A stamping that failed leaves the upload as it was.
    if (s.LastResult != 0 ||
        fs.Rename(stamped, UploadPathIn(t, s.config.MovePath)) != kDosOk) {
      fs.Erase(stamped);
    }
  }
  ReturnToStart(t);
}

}  // namespace zelm
