// A bulletin board in a fresh temporary directory, run by the built zelmor
// with the real Debian archivers and ClamAV: drive C: is the board, Z: the
// host root (so /usr/bin is on the DOS PATH), the caller's line is a file.
// Archives are made at test time, by the real tools or written by hand
// where a test needs entries no tool would make.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"
#include "config/configuration.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
#include "platform/testing/host_programs.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace board {

// The public anti-virus test string, and a one-line ClamAV database for it.
inline const std::string kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
inline const std::string kEicarDatabase =
    "44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature\n";
inline const std::string kBanner = "Tested on the Zelmor test board\n";

inline std::string ZelmorPath() {
  const char* dir = std::getenv("ZELM_BINARY_DIR");
  return std::string(dir != nullptr ? dir : ZELM_BINARY_DIR) + "/tester/zelmor";
}

// The environment every run of a built program on the board at `root`
// starts from: the board's BIN first on PATH, C: the board, Z: the host root
// (so /usr/bin is on the DOS PATH), unzip matching device names regardless of
// case as docs/running-zelmor.md asks of every board, and the sanitizers'
// options.
inline std::vector<std::string> BoardEnvironment(const std::string& root) {
  std::vector<std::string> environment = {
      "PATH=" + root + "/BIN:/usr/local/bin:/usr/bin:/bin",
      "ZELM_DRIVE_C=" + root,
      "ZELM_DRIVE_Z=/",
      "UNZIP=-C",
      "LC_ALL=C.UTF-8",
  };
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
  return environment;
}

// Runs a program with its words as they are (no shell) in `dir`; standard
// input empty, standard output into `output` when given. The exit code, or
// -1 when it did not run.
inline int RunTool(const std::string& dir, const std::vector<std::string>& words,
                   const std::vector<std::string>& environment = {},
                   const std::string& output = "/dev/null") {
  ProgramStart start;
  start.argv = words;
  start.environment = environment;
  start.directory = dir;
  start.output = output;
  return RunProgramToEnd(start);
}

// --- Archives written by hand -------------------------------------------

using testing::ZipEntry;

// A stored (uncompressed) ZIP made by a Unix host, entries as given.
inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  WriteHostFile(path, testing::UnixZipBytes(entries));
}

// A stored LZH (method -lh0-, header level 0) holding one file.
inline void WriteLzh(const std::string& path, const std::string& name,
                     const std::string& data) {
  const uint32_t june_2020 = ((2020 - 1980) << 9 | 6 << 5 | 1) << 16 | 0x6000;
  WriteHostFile(path, testing::LzhFileBytes(name, data, june_2020) + '\0');
}

// --- The board ------------------------------------------------------------

// Values of the 26 lines of zelmor.cfg, the real programs in every slot.
inline std::vector<std::string> StandardConfiguration() {
  return {"SF",       "1",
          "3F8H",     "C:\\UP",
          "C:\\WORK", "C:\\GOOD",
          "C:\\BAD",  "C:\\BBS\\REPORT.TXT",
          "1990",     "C:\\BBS\\BANNER.TXT",
          "clamscan", " -d C:\\BBS\\eicar.hdb",
          "mv",       "-f",
          "ZIP",      "unzip",
          "-o",       "LZH",
          "lhasa",    "xf",
          "ARJ",      "arj",
          "x -y",     "ARC",
          "arc",      "xo"};
}

class Board {
 public:
  Board() {
    for (const char* dir : {"BBS", "UP", "WORK", "GOOD", "BAD", "BIN", "OUTSIDE"}) {
      EXPECT_EQ(mkdir(Path(dir).c_str(), 0755), 0) << dir;
    }
    WriteHostFile(Path("BBS/door.sys"), "COM1:\r\nJOHN SMITH\r\n");
    WriteHostFile(Path("BBS/BANNER.TXT"), kBanner);
    WriteHostFile(Path("BBS/eicar.hdb"), kEicarDatabase);
    WriteHostFile(Path("OUTSIDE/KEEP.TXT"), "keep");
    // The ZIP comment tool is "pkzip" by name; zip takes the same words.
    EXPECT_EQ(symlink(FindHostProgram("zip").c_str(), Path("BIN/pkzip").c_str()), 0);
    Configure(StandardConfiguration());
  }

  const std::string& root() const { return temp_.path(); }
  std::string Path(const std::string& relative) const { return temp_.Join(relative); }

  void Configure(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteHostFile(Path("BBS/zelmor.cfg"), text);
  }

  // Runs zelmor C:\BBS with the uploads; the run's outputs start empty.
  // `changes` alter the environment: "NAME=value" sets, "NAME" removes.
  int Run(const std::vector<std::string>& uploads,
          const std::vector<std::string>& changes = {}) {
    for (const char* file :
         {"caller.txt", "screen.log", "stdout.txt", "BBS/zelmor.log", "BBS/REPORT.TXT"}) {
      unlink(Path(file).c_str());
    }
    std::vector<std::string> words = {ZelmorPath(), "C:\\BBS"};
    words.insert(words.end(), uploads.begin(), uploads.end());
    std::vector<std::string> environment = BoardEnvironment(root());
    // A drive an archive's entries could name: "Y:X" must stay a name.
    environment.push_back("ZELM_DRIVE_Y=" + Path("OUTSIDE"));
    environment.push_back("ZELM_PORT_3F8=" + Path("caller.txt"));
    environment.push_back("ZELM_SCREEN_LOG=" + Path("screen.log"));
    std::vector<std::string> all_changes;
    // The caller's line is paced at 5 ms a byte; a clock 200 times as fast
    // makes the pacing cost next to nothing, and the run's date is fixed.
    if (fixed_clock && FixedClock()) {
      // The preloaded clock keeps its state in /dev/shm, where a confined
      // child may not write: on the fixed clock the children run unconfined
      // (the confinement's own tests run on the real clock).
      all_changes.push_back("ZELM_CONFINE=off");
      environment.push_back("LD_PRELOAD=" + FindFakeTimeLibrary());
      environment.push_back("FAKETIME=@1993-03-05 09:05:00 x200");
      // A sanitized zelmor accepts the preloaded clock before its runtime.
      const char* asan_options = std::getenv("ASAN_OPTIONS");
      all_changes.push_back(
          "ASAN_OPTIONS=" +
          std::string(asan_options ? asan_options + std::string(":") : "") +
          "verify_asan_link_order=0");
    }
    // The board's standing changes next, then this run's own.
    all_changes.insert(all_changes.end(), extra_environment.begin(),
                       extra_environment.end());
    all_changes.insert(all_changes.end(), changes.begin(), changes.end());
    for (const std::string& change : all_changes) {
      const std::string name = change.substr(0, change.find('='));
      std::erase_if(environment, [&](const std::string& entry) {
        return entry.compare(0, name.size() + 1, name + "=") == 0;
      });
      if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    return RunTool(root(), words, environment, Path("stdout.txt"));
  }

  // "NAME=value" entries for the next runs, in place of the board's own.
  std::vector<std::string> extra_environment;
  // Whether runs get the fixed date when they can (see FixedClock).
  bool fixed_clock = true;

  // True when runs get the fixed date 5 March 1993 (libfaketime is there).
  static bool FixedClock() { return !FindFakeTimeLibrary().empty(); }

  std::string Caller() const { return ReadHostFile(Path("caller.txt")); }
  std::string ScreenLog() const { return ReadHostFile(Path("screen.log")); }
  std::string Log() const { return ReadHostFile(Path("BBS/zelmor.log")); }
  std::string Report() const { return ReadHostFile(Path("BBS/REPORT.TXT")); }

  // Everything below a board directory, as relative names.
  std::vector<std::string> Tree(const std::string& relative) const {
    return HostNames(Path(relative), Listing::kWholeTree);
  }

  // A ZIP of `files` (name, contents) made by zip itself in the download
  // directory.
  void MakeZip(const std::string& upload,
               const std::map<std::string, std::string>& files) {
    const std::string source = Path("src-" + upload);
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    std::vector<std::string> words = {"zip", "-q", "-r", Path("UP/" + upload)};
    for (const auto& [name, bytes] : files) {
      for (size_t at = 0; (at = name.find('/', at)) != std::string::npos; ++at) {
        mkdir((source + "/" + name.substr(0, at)).c_str(), 0755);
      }
      WriteHostFile(source + "/" + name, bytes);
      words.push_back(name);
    }
    ASSERT_EQ(RunTool(source, words), 0) << upload;
  }

 private:
  TempDir temp_;
};

// The part of the caller's bytes that belongs to one upload: from its
// "Processing : " line to the next upload's, or to the closing message.
inline std::string CallerPart(const std::string& sent, const std::string& upload) {
  const size_t begin = sent.find("Processing : " + upload + "\r\n");
  if (begin == std::string::npos) return "";
  size_t end = sent.find("Processing : ", begin + 1);
  if (end == std::string::npos) end = sent.find("\r\nZELMOR is done ...", begin);
  return sent.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// The screen-log lines of `window` that belong to one upload, without the
// window's name.
inline std::vector<std::string> WindowPart(const std::string& screen_log,
                                           const std::string& window,
                                           const std::string& upload) {
  std::vector<std::string> lines;
  const std::string prefix = window + ": ";
  bool inside = false;
  size_t start = 0;
  while (start < screen_log.size()) {
    size_t end = screen_log.find('\n', start);
    if (end == std::string::npos) end = screen_log.size();
    const std::string line = screen_log.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string text = line.substr(prefix.size());
    if (text.rfind("Processing : ", 0) == 0) inside = text == "Processing : " + upload;
    if (text == "ZELMOR is done ...") inside = false;
    if (inside) lines.push_back(text);
  }
  return lines;
}

// The lines of a log or report text that mention `upload`, each without its
// line head and CR LF; `stamps` receives the line heads.
inline std::vector<std::string> LinesAbout(const std::string& text,
                                           const std::string& upload,
                                           std::vector<std::string>* stamps = nullptr) {
  std::vector<std::string> lines;
  const std::string arrow = " \xC4\xC4> ";
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    const size_t head = line.find(arrow);
    if (head == std::string::npos) continue;
    const std::string rest = line.substr(head + arrow.size());
    if (rest.find(upload) == std::string::npos) continue;
    lines.push_back(rest);
    if (stamps != nullptr) stamps->push_back(line.substr(0, head + arrow.size()));
  }
  return lines;
}

}  // namespace board
}  // namespace zelm
