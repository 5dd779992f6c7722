#include "tester/banner.h"

#include <string>

#include "tester/child_watch.h"
#include "tester/devicenames.h"
#include "tester/display.h"
#include "tester/report.h"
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
    ChildOutputToWindow shown(t);
    s.ToolProgram = zip ? std::string("pkzip") : FirstSlotProgram(s.config, "ARJ");
    const std::string name = UploadWord(t, s.config.MovePath);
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
  }
  ReturnToStart(t);
}

}  // namespace zelm
