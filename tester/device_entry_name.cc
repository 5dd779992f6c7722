#include "tester/device_entry_name.h"

#include <array>

#include "platform/dos_text.h"

namespace zelm {
namespace {

// DOS opens a device for its name whatever the case, and ignores any
// extension: CON, con and Con.Txt all name the console.
constexpr std::array<std::string_view, 12> kDevices = {"CON",  "PRN",  "AUX",  "NUL",
                                                       "COM1", "COM2", "COM3", "COM4",
                                                       "LPT1", "LPT2", "LPT3", "CLOCK$"};
constexpr std::array<std::string_view, 2> kDriverPrefixes = {"QEMM386", "EMMXXX"};

std::string_view LastComponent(std::string_view entry) {
  const size_t end = entry.find_last_not_of("/\\");
  if (end == std::string_view::npos) return {};
  entry = entry.substr(0, end + 1);
  const size_t slash = entry.find_last_of("/\\");
  return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

}  // namespace

bool IsDeviceEntryName(std::string_view entry) {
  // As DOS reads the name: "con ", "aux:" and "nul.txt " are devices too,
  // and so is "CON .TXT", whose name part DOS pads with blanks anyway.
  const std::string_view name = DosOpenName(LastComponent(entry));
  const std::string_view stem = DosOpenName(name.substr(0, name.find('.')));
  for (std::string_view device : kDevices) {
    if (EqualsIgnoringAsciiCase(stem, device)) return true;
  }
  for (std::string_view prefix : kDriverPrefixes) {
    if (name.size() >= prefix.size() &&
        EqualsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix))
      return true;
  }
  return false;
}

}  // namespace zelm
