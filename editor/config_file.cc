#include "editor/config_file.h"

#include <array>
#include <string>

#include "editor/read_field.h"

namespace zelm {

Configuration LoadEditorConfiguration(DosFileSystem& fs) {
  Configuration config;
  SearchEntry entry;
  // A plain file only: no hidden or system file, no directory.
  if (fs.FindFirst(kEditorConfigName, 0, &entry) != kDosOk) return config;
  FileHandle file = kInvalidHandle;
  // Read-only access: a file marked read-only is still shown.
  if (fs.Open(kEditorConfigName, OpenMode::kRead, &file) != kDosOk) return config;
  for (int n = 0; n < kConfigLines; ++n) {
    std::string line;
    if (fs.ReadLine(file, kFieldSize, &line) != kDosOk) line.clear();
    // A value is a text: a NUL in the file ends it.
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    config.Line(n) = std::move(line);
  }
  IgnoreDosError(fs.Close(file));  // only read from
  return config;
}

DosError WriteEditorConfiguration(DosFileSystem& fs, const Configuration& config) {
  std::array<std::string, kConfigLines> lines;
  for (int n = 0; n < kConfigLines; ++n) lines[static_cast<size_t>(n)] = config.Line(n);
  return WriteConfigurationFile(fs, kEditorConfigName, lines, "\r\n");
}

}  // namespace zelm
