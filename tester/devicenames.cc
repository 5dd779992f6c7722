#include "tester/devicenames.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/archive_entries.h"
#include "tester/device_entry_name.h"
#include "tester/display.h"
#include "tester/pipeline.h"
#include "tester/report.h"
#include "tester/upload_words.h"

namespace zelm {

std::string FirstSlotProgram(const Configuration& config, std::string_view suffix) {
  for (size_t k = 0; k < kArchiverSlots; ++k) {
    if (config.ArchiverSuffix[k] == suffix) return config.ArchiverProgram[k];
  }
  return "";
}

bool AnySlotHasSuffix(const Configuration& config, std::string_view suffix) {
  for (size_t k = 0; k < kArchiverSlots; ++k) {
    if (config.ArchiverSuffix[k] == suffix) return true;
  }
  return false;
}

namespace {

std::optional<ArchiveKind> EntryListKind(std::string_view suffix) {
  if (suffix == "ZIP") return ArchiveKind::kZip;
  if (suffix == "ARJ") return ArchiveKind::kArj;
  if (suffix == "LZH") return ArchiveKind::kLzh;
  return std::nullopt;
}

// The first entry of the upload named like a device, read from the archive
// itself: the lister's patterns miss names on Linux (unzip wants a literal
// dot and arj matches case-sensitively). An archive whose entries cannot be
// read finds nothing here; its archiver judges it when unpacking.
std::optional<std::string> FirstDeviceEntry(Tester& t) {
  const std::optional<ArchiveKind> kind = EntryListKind(t.Upload().suffix);
  if (!kind) return std::nullopt;
  // The upload's name is its host name, whole: joined to the host directory
  // it names this very file, where a DOS path would match any case.
  const std::optional<std::string> directory =
      t.services.fs.HostPath(t.state.config.DownloadPath);
  if (!directory) return std::nullopt;
  const std::optional<std::vector<std::string>> entries =
      ListArchiveEntries(*directory + "/" + t.Upload().name, *kind);
  if (!entries) return std::nullopt;
  for (const std::string& entry : *entries) {
    if (IsDeviceEntryName(entry)) return entry;
  }
  return std::nullopt;
}

}  // namespace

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
  // Elsewhere the lister would look at some other file of the upload's name.
  const bool entered = EnterDownloadPath(t) == kDosOk;
  s.ArgumentText = UploadWord(t, s.config.DownloadPath);
  s.ArgumentText += DeviceNamePatterns;

  if (zip || arj) {
    const std::string listing = (zip ? " -v " : " v -e ") + s.ArgumentText;
    t.services.fileutil.HideChildOutput();
    s.LastResult = entered ? t.services.runner.RunProgram(s.ToolProgram, listing)
                           : kProgramNotStarted;
    t.services.fileutil.RestoreChildOutput();
    const uint16_t passing = zip ? 11 : 1;
    if (s.LastResult != passing) good = false;
  }
  // The entry that decides, also when the lister already found one: the
  // verdict names it for whoever reads it.
  if (std::optional<std::string> entry = FirstDeviceEntry(t)) {
    good = false;
    t.Upload().verdict.detail = *entry;
  } else if (!good) {
    t.Upload().verdict.detail = "listing exit " + std::to_string(s.LastResult);
  }

  if (good) {
    Show(t, s.ResultWindow, "  Ok !");
    ShowLineEnd(t, s.ResultWindow);
    SendToCaller(t, "  Ok  !");
    SendCrLfToCaller(t);
    return 0;
  }
  t.Upload().verdict.kind = VerdictKind::kFail;
  t.Upload().verdict.reason = "device";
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
