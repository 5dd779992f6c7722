// Host files for tests of real host behaviour: whole files written and read
// as bytes, existence, listings and the DOS attribute extended attribute.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zelm {

// Replaces the file's content with `bytes`, then gives it `mode`.
inline void WriteHostFile(const std::string& path, const std::string& bytes,
                          mode_t mode = 0644) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
  }
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The whole file; "" when it cannot be read.
inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Anything at `path`, a dangling link included.
inline bool HostExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// How far a listing of a host directory goes.
enum class Listing { kOwnEntries, kWholeTree };

// The names in a host directory, in byte order: its own entries, or with
// kWholeTree every name below it as a path relative to it (links are listed,
// never followed). None when it cannot be read.
inline std::vector<std::string> HostNames(const std::string& directory,
                                          Listing listing = Listing::kOwnEntries) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (listing == Listing::kOwnEntries) it.disable_recursion_pending();
    std::string name = it->path().string().substr(directory.size());
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets a host file's modification time to noon of the given local date.
inline void SetHostDate(const std::string& path, int year, int month, int day) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = 12;
  when.tm_isdst = -1;
  const time_t stamp = std::mktime(&when);
  utimbuf times{stamp, stamp};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

inline std::string HostWorkingDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Sets user.DOSATTRIB; false when the file system keeps no user xattrs.
inline bool SetDosAttrib(const std::string& path, const std::string& text) {
  return setxattr(path.c_str(), "user.DOSATTRIB", text.data(), text.size(), 0) == 0;
}

}  // namespace zelm
