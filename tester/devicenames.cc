#include "tester/devicenames.h"

#include <optional>
#include <string>
#include <vector>

#include "tester/child_rules.h"
#include "tester/device_entry_name.h"
#include "tester/display.h"
#include "tester/hidden_run.h"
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

// The entries read from the archive itself: the lister's patterns miss names
// on Linux (unzip wants a literal dot and arj matches case-sensitively).
// Notes the first device-named one, or that none could be read; an archive
// whose entries cannot be read is judged by its archiver when unpacking.
void ReadEntries(Tester& t) {
  UploadNotes& notes = t.Upload().notes;
  const std::optional<ArchiveKind> kind = EntryListKind(t.Upload().suffix);
  if (!kind) return;
  const std::optional<std::vector<std::string>> entries =
      t.services.entries.Entries(t.state.config.DownloadPath, t.Upload().name, *kind);
  if (!entries) {
    notes.entries_unreadable = true;
    return;
  }
  for (const std::string& entry : *entries) {
    if (IsDeviceEntryName(entry)) {
      notes.device_entry = entry;
      return;
    }
  }
}

}  // namespace

DeviceNameVerdict JudgeDeviceNames(Tester& t) {
  TesterState& s = t.state;
  const std::string& kind = t.Upload().suffix;
  const bool zip = kind == "ZIP";
  const bool arj = kind == "ARJ";
  bool good = true;
  s.ArgumentText.clear();

  if (zip || arj) {
    if (!AnySlotHasSuffix(s.config, kind)) return DeviceNameVerdict::kNoArchiver;
    // The whole program name: the extraction uses it whole, and a cut name
    // would fail every upload of the kind.
    s.ToolProgram = FirstSlotProgram(s.config, kind);
  }
  // Elsewhere the lister would look at some other file of the upload's name.
  const bool entered = EnterDownloadPath(t) == kDosOk;
  s.ArgumentText = UploadWord(t, s.config.DownloadPath);
  s.ArgumentText += DeviceNamePatterns;

  UploadNotes& notes = t.Upload().notes;
  if (zip || arj) {
    const std::string listing = (zip ? " -v " : " v -e ") + s.ArgumentText;
    s.LastResult =
        entered ? RunHidden(t, StepCall(t, ChildStep::kListing, s.ToolProgram, listing))
                : kProgramNotStarted;
    notes.listing_exit = s.LastResult;
    notes.listing_timed_out = s.LastResult == kProgramTimedOut;
    const uint16_t passing = zip ? 11 : 1;
    if (s.LastResult != passing) good = false;
  }
  // The entry that decides, also when the lister already found one: the
  // verdict names it for whoever reads it.
  ReadEntries(t);
  if (!notes.device_entry.empty()) {
    good = false;
    t.Upload().verdict.detail = notes.device_entry;
  } else if (!good) {
    t.Upload().verdict.detail = "listing exit " + std::to_string(s.LastResult);
  }
  return good ? DeviceNameVerdict::kPass : DeviceNameVerdict::kFail;
}

void ShowDeviceNamesPassed(Tester& t) {
  Show(t, t.state.ResultWindow, "  Ok !");
  ShowLineEnd(t, t.state.ResultWindow);
  SendToCaller(t, "  Ok  !");
  SendCrLfToCaller(t);
}

void ShowDeviceNamesFailed(Tester& t) {
  Show(t, t.state.ResultWindow, "  Bad !");
  ShowLineEnd(t, t.state.ResultWindow);
  ShowLineEnd(t, t.state.ResultWindow);
  SendToCaller(t, "  Bad !");
  SendCrLfToCaller(t);
  SendCrLfToCaller(t);
}

}  // namespace zelm
