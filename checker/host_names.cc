/*
 * Builds the host paths zelmcheck works with: a path made absolute and normalised against a
 * working directory, its DOS spelling through the drive table, a test for one command-tail word,
 * and a path's last component.
 */
#include "checker/host_names.h"

#include <vector>

#include "platform/host_dos_path.h"

namespace zelm {

std::string AbsoluteHostPath(std::string_view working_directory, std::string_view path) {
  std::string whole;
  // A relative or empty path gets the working directory and a slash in front; an absolute path is
  // taken as it stands.
  if (path.empty() || path.front() != '/') {
    whole = std::string(working_directory) + "/";
  }
  whole += path;
  const std::string normal = NormalHostPath(whole);
  // An empty normal form is returned as the root.
  return normal.empty() ? "/" : normal;
}

std::optional<std::string> DosPathOf(const DriveTable& drives,
                                     std::string_view host_path) {
  return DosPathOfHostPath(drives, host_path);
}

bool IsOneTailWord(std::string_view dos_path) {
  for (char c : dos_path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return !dos_path.empty();
}

std::string HostBaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  // With no slash the whole path is the name; trailing slashes were trimmed first, so
  // "/srv/up/dir/" gives "dir".
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace zelm
