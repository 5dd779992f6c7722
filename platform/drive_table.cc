/*
 * Maps DOS drive numbers to host directory roots and back. Roots are kept in NormalHostPath's form
 * in a table indexed by drive number. Map writes that table, and IsMapped and Root read it. Locate
 * scans every mapped root to turn a host path into a drive plus the components below its root.
 * FromEnvironment builds a table from environment strings and makes sure one drive covers the host
 * root.
 */
#include "platform/drive_table.h"

#include <cstddef>

namespace zelm {
namespace {

// Environment names carry this prefix followed by one drive letter, as in ZELM_DRIVE_D=/srv/bbs.
constexpr std::string_view kDrivePrefix = "ZELM_DRIVE_";

}  // namespace

std::string NormalHostPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // A path ending in '/' passes once more with an empty part, which is skipped. A ".." with
  // nothing before it stays at the root, so "/a/b/../c" gives "/a/c" and "/srv/../" gives "".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  return result;
}

DriveTable DriveTable::FromEnvironment(const std::vector<std::string>& environment) {
  DriveTable table;
  // C: is mapped first, so a later ZELM_DRIVE_C entry replaces it.
  table.Map(3, "/");
  for (const std::string& entry : environment) {
    std::string_view text = entry;
    if (text.substr(0, kDrivePrefix.size()) != kDrivePrefix) continue;
    text.remove_prefix(kDrivePrefix.size());
    // After the prefix, exactly one character must come before '=', so "HX=/x" is skipped.
    if (text.size() < 2 || text[1] != '=') continue;
    int drive = DriveFromLetter(text[0]);
    std::string_view value = text.substr(2);
    // A root must not depend on where the program happens to be started.
    if (drive == 0 || value.empty() || value.front() != '/') continue;
    table.Map(drive, std::string(value));
  }
  // Every host PATH element and the start directory must lie on a drive:
  // when no drive is the host root, the highest free letter becomes it.
  bool root_mapped = false;
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    // Root equals the empty string only for a drive mapped to the host root, since NormalHostPath
    // turns "/" into "".
    if (table.Root(drive) == std::string()) root_mapped = true;
  }
  // Walks down from Z: and maps the first unmapped drive to "/"; with C: and Z: taken, Y: (25)
  // gets it.
  for (int drive = kDriveCount; drive >= 1 && !root_mapped; --drive) {
    if (table.IsMapped(drive)) continue;
    table.Map(drive, "/");
    root_mapped = true;
  }
  return table;
}

void DriveTable::Map(int drive, std::string host_root) {
  if (!IsDriveNumber(drive)) return;
  // Roots are normalised here, so Root and Locate only ever work with normal forms.
  roots_[static_cast<size_t>(drive)] = NormalHostPath(host_root);
}

bool DriveTable::IsMapped(int drive) const {
  return IsDriveNumber(drive) && roots_[static_cast<size_t>(drive)].has_value();
}

std::optional<std::string> DriveTable::Root(int drive) const {
  if (!IsMapped(drive)) return std::nullopt;
  return roots_[static_cast<size_t>(drive)];
}

std::optional<DriveTable::Location> DriveTable::Locate(std::string_view host_path) const {
  std::string path = NormalHostPath(host_path);
  std::optional<Location> best;
  size_t best_depth = 0;
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    const std::optional<std::string>& root = roots_[static_cast<size_t>(drive)];
    if (!root) continue;
    // An empty root holds every path. Otherwise the path must equal the root or continue it after
    // a '/', so root "/srv/bbs" does not hold "/srv/bbsx".
    bool inside =
        root->empty() || path == *root ||
        (path.size() > root->size() && path.compare(0, root->size(), *root) == 0 &&
         path[root->size()] == '/');
    if (!inside) continue;
    // A root no longer than the current best is skipped, so the deepest root wins, and among equal
    // lengths the lowest drive number wins.
    if (best && root->size() <= best_depth) continue;
    best_depth = root->size();
    Location location;
    location.drive = drive;
    // The remainder is empty or begins with '/'; the empty piece that slash leaves is skipped.
    std::string_view rest = std::string_view(path).substr(root->size());
    size_t start = 0;
    while (start < rest.size()) {
      size_t end = rest.find('/', start);
      if (end == std::string_view::npos) end = rest.size();
      if (end > start) location.components.emplace_back(rest.substr(start, end - start));
      start = end + 1;
    }
    best = std::move(location);
  }
  return best;
}

}  // namespace zelm
