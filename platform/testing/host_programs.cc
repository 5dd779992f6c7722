/*
 * Finds host programs along PATH and the libfaketime shared library, so that tests use what this
 * machine has installed rather than fixed paths. Both lookups return a full path, or an empty
 * string when nothing fits. Each candidate is checked with stat before it is returned.
 */
#include "platform/testing/host_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zelm {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // stat follows links. S_ISREG rejects directories, whose execute bit would otherwise pass the
  // access check.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string FindHostProgram(std::string_view name) {
  // A name that contains a slash, or no name at all, is refused outright, so only bare names are
  // looked up.
  if (name.empty() || name.find('/') != std::string_view::npos) return "";
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The test is <= so that an empty element after a final colon is still split off: "/a:" yields
  // "/a" and then "", after which start passes the size.
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    if (end == std::string_view::npos) end = directories.size();
    std::string_view directory = directories.substr(start, end - start);
    // Only absolute elements: the test's working directory is no place to look.
    if (!directory.empty() && directory.front() == '/') {
      std::string candidate = std::string(directory) + "/" + std::string(name);
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

std::string FindFakeTimeLibrary() {
  if (const char* chosen = std::getenv("ZELM_FAKETIME_LIB")) {
    // A chosen file that is missing gives "" rather than falling back to the search below.
    return IsRegularFile(chosen) ? chosen : "";
  }
  constexpr std::string_view kFile = "faketime/libfaketime.so.1";
  for (const char* base : {"/usr/lib", "/usr/local/lib", "/lib"}) {
    std::string plain = std::string(base) + "/" + std::string(kFile);
    if (IsRegularFile(plain)) return plain;
    std::error_code error;
    // The multiarch directories (x86_64-linux-gnu, aarch64-linux-gnu, ...).
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
      std::string candidate = entry.path().string() + "/" + std::string(kFile);
      if (IsRegularFile(candidate)) return candidate;
    }
  }
  return "";
}

}  // namespace zelm
