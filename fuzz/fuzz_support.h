// Shared pieces of the fuzz targets: a property check that stops the run
// where a fuzzer sees it, and a scratch directory on the host.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace zelm::fuzz {

// A violated property is a crash for libFuzzer, which then keeps the input.
// The message says which property, so a report needs no debugger.
inline void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property violated: %s\n", property);
  std::fflush(stderr);
  __builtin_trap();
}

inline void Die(const std::string& why) {
  std::fprintf(stderr, "fuzz set-up failed: %s\n", why.c_str());
  std::exit(2);
}

inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

inline void WriteHostFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) Die("cannot write " + path);
}

inline void MakeHostDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0) Die("cannot make " + path);
}

// One directory per process, removed at exit: under $TMPDIR when set, else
// in memory (/dev/shm) when there is one, since a disk file system spends
// most of a run writing back the little files. A crashing run leaves its
// directory behind; scripts/fuzz.sh points TMPDIR at one of its own.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string parent = tmp != nullptr && *tmp != '\0'  ? tmp
                         : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                         : "/tmp";
    std::string pattern = parent + "/zelm-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Die("mkdtemp " + pattern);
    // Physical form: the file system compares its drive roots with getcwd.
    char* real = realpath(pattern.c_str(), nullptr);
    if (real == nullptr) Die("realpath " + pattern);
    path_ = real;
    std::free(real);
  }
  ~ScratchDirectory() {
    // Removed bottom-up without following links.
    nftw(
        path_.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) {
          std::remove(path);  // what cannot go stays: this is only tidying up
          return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string Join(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

}  // namespace zelm::fuzz
