/*
 * Spells a host path in DOS form: the drive table finds the drive and components, which follow the
 * drive letter and a backslash.
 */
#include "platform/host_dos_path.h"

#include "platform/dos_text.h"

namespace zelm {

std::optional<std::string> DosPathOfHostPath(const DriveTable& drives,
                                             std::string_view host_path) {
  std::optional<DriveTable::Location> location = drives.Locate(host_path);
  if (!location) return std::nullopt;
  std::string text = DriveLetterText(location->drive) + "\\";
  for (size_t i = 0; i < location->components.size(); ++i) {
    const std::string& component = location->components[i];
    // A backslash would read as a separator in DOS, so no DOS spelling exists.
    if (component.find('\\') != std::string::npos) return std::nullopt;
    if (i > 0) text += '\\';
    text += component;
  }
  return text;
}

}  // namespace zelm
