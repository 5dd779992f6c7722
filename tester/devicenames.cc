#include "tester/devicenames.h"

#include <string>

#include "tester/display.h"
#include "tester/pipeline.h"
#include "tester/report.h"
#include "tester/upload_words.h"

namespace zelm {

std::string FirstSlotProgram(const Configuration& config, std::string_view suffix) {
  for (size_t k = 0; k < 4; ++k) {
    if (config.ArchiverSuffix[k] == suffix) return config.ArchiverProgram[k];
  }
  return "";
}

bool AnySlotHasSuffix(const Configuration& config, std::string_view suffix) {
  for (size_t k = 0; k < 4; ++k) {
    if (config.ArchiverSuffix[k] == suffix) return true;
  }
  return false;
}

uint16_t DeviceNameTest(Tester& t) {
  TesterState& s = t.state;
  const std::string& kind = t.Upload().suffix;
  const bool zip = kind == "ZIP";
  const bool arj = kind == "ARJ";
  bool good = true;
  s.ArgumentText.clear();

  if (zip || arj) {
    if (!AnySlotHasSuffix(s.config, kind)) return 1;
    // The whole program name: the extraction uses it whole, and a cut name
    // would fail every upload of the kind.
    s.ToolProgram = FirstSlotProgram(s.config, kind);
  }
  EnterDownloadPath(t);
  s.ArgumentText = UploadWord(t, s.config.DownloadPath);
  s.ArgumentText += DeviceNamePatterns;

  if (zip || arj) {
    const std::string listing = (zip ? " -v " : " v -e ") + s.ArgumentText;
    t.services.fileutil.HideChildOutput();
    s.LastResult = t.services.runner.RunProgram(s.ToolProgram, listing);
    t.services.fileutil.RestoreChildOutput();
    const uint16_t passing = zip ? 11 : 1;
    if (s.LastResult != passing) good = false;
  }

  if (good) {
    Show(t, s.ResultWindow, "  Ok !");
    ShowLineEnd(t, s.ResultWindow);
    SendToCaller(t, "  Ok  !");
    SendCrLfToCaller(t);
    return 0;
  }
  MoveUpload(t, s.config.BadPath, /*single_line_end=*/true);
  ReportProblem(t, ProblemKind::kDeviceTest);
  Show(t, s.ResultWindow, "  Bad !");
  ShowLineEnd(t, s.ResultWindow);
  ShowLineEnd(t, s.ResultWindow);
  SendToCaller(t, "  Bad !");
  SendCrLfToCaller(t);
  SendCrLfToCaller(t);
  return 1;
}

}  // namespace zelm
