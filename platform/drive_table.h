// The drive letters and the host directories that are their roots.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_text.h"

namespace zelm {

// The lexical normal form of an absolute host path: single slashes, no "."
// and ".." (resolved on the text, never above the root), no trailing slash;
// the host root becomes "".
std::string NormalHostPath(std::string_view path);

class DriveTable {
 public:
  // ZELM_DRIVE_<letter>=DIR entries of the environment ("NAME=value"
  // strings); C: is "/" unless mapped otherwise. When no drive is then the
  // host root, the highest free letter (Z: unless taken) is mapped to it.
  static DriveTable FromEnvironment(const std::vector<std::string>& environment);

  void Map(int drive, std::string host_root);  // drive 1 = A
  bool IsMapped(int drive) const;
  // Host root without trailing slash ("" for "/"), or nothing when unmapped.
  std::optional<std::string> Root(int drive) const;

  struct Location {
    int drive = 0;
    std::vector<std::string> components;  // below the drive's root
  };
  // The mapped drive whose root holds `host_path` (absolute, normalised); the
  // deepest root wins.
  std::optional<Location> Locate(std::string_view host_path) const;

 private:
  std::vector<std::optional<std::string>> roots_ =
      std::vector<std::optional<std::string>>(kDriveTableSize);
};

}  // namespace zelm
