// A bulletin board in a fresh temporary directory, run by the built zelmor
// with the real Debian archivers and ClamAV: drive C: is the board, Z: the
// host root (so /usr/bin is on the DOS PATH), the caller's line is a file.
// Archives are made at test time, by the real tools or written by hand
// where a test needs entries no tool would make.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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

// The older names, still used by zelmcheck's tests; new code uses the
// host_files.h ones.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  WriteHostFile(path, bytes);
}
inline std::string ReadFile(const std::string& path) { return ReadHostFile(path); }
inline bool Exists(const std::string& path) { return HostExists(path); }

// Every name below a host directory, as sorted relative paths; links are
// listed, never followed.
inline std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    names.push_back(std::filesystem::relative(it->path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline void SetDate(const std::string& path, int year, int month, int day) {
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

// Runs a program with its words as they are (no shell) in `dir`; standard
// input empty, standard output into `output` when given. The exit code, or
// -1 when it did not run.
inline int RunTool(const std::string& dir, const std::vector<std::string>& words,
                   const std::vector<std::string>& environment = {},
                   const std::string& output = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(null, 2);
    if (environment.empty()) {
      execvp(argv[0], argv.data());
    } else {
      execve(argv[0], argv.data(), envp.data());
    }
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// --- Archives written by hand -------------------------------------------

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline uint16_t Crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char byte : data) {
    crc = static_cast<uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
    }
  }
  return crc;
}

inline void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}
inline void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

struct ZipEntry {
  std::string name;
  std::string data;         // a link's target for a link
  uint32_t mode = 0100644;  // host mode: 040755 a directory, 0120777 a link
  bool wrong_crc = false;   // damaged data
};

// A stored (uncompressed) ZIP made by a Unix host, entries as given.
inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  std::string out, central;
  const uint32_t dos_time = 0x6000, dos_date = (2020 - 1980) << 9 | 6 << 5 | 1;
  for (const ZipEntry& e : entries) {
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(e.data) ^ (e.wrong_crc ? 0x1234u : 0u);
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    const uint32_t name_size = static_cast<uint32_t>(e.name.size());
    Put32(&out, 0x04034b50);
    Put16(&out, 10);
    Put16(&out, 0);
    Put16(&out, 0);
    Put16(&out, dos_time);
    Put16(&out, dos_date);
    Put32(&out, crc);
    Put32(&out, size);
    Put32(&out, size);
    Put16(&out, name_size);
    Put16(&out, 0);
    out += e.name + e.data;

    Put32(&central, 0x02014b50);
    Put16(&central, 3 << 8 | 20);  // made by Unix: the mode is in the external attributes
    Put16(&central, 10);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, dos_time);
    Put16(&central, dos_date);
    Put32(&central, crc);
    Put32(&central, size);
    Put32(&central, size);
    Put16(&central, name_size);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put32(&central, e.mode << 16);
    Put32(&central, offset);
    central += e.name;
  }
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(&out, 0x06054b50);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put32(&out, static_cast<uint32_t>(central.size()));
  Put32(&out, central_offset);
  Put16(&out, 0);
  WriteHostFile(path, out);
}

// A stored LZH (method -lh0-, header level 0) holding one file.
inline void WriteLzh(const std::string& path, const std::string& name,
                     const std::string& data) {
  std::string header;
  header += "-lh0-";
  Put32(&header, static_cast<uint32_t>(data.size()));
  Put32(&header, static_cast<uint32_t>(data.size()));
  Put16(&header, 0x6000);
  Put16(&header, (2020 - 1980) << 9 | 6 << 5 | 1);
  header.push_back(0x20);
  header.push_back(0);
  header.push_back(static_cast<char>(name.size()));
  header += name;
  Put16(&header, Crc16(data));
  unsigned sum = 0;
  for (unsigned char byte : header) sum += byte;
  std::string out;
  out.push_back(static_cast<char>(header.size()));
  out.push_back(static_cast<char>(sum & 0xFF));
  out += header + data;
  out.push_back(0);
  WriteHostFile(path, out);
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
    std::vector<std::string> environment = {
        "PATH=" + Path("BIN") + ":/usr/local/bin:/usr/bin:/bin",
        "ZELM_DRIVE_C=" + root(),
        "ZELM_DRIVE_Z=/",
        // A drive an archive's entries could name: "Y:X" must stay a name.
        "ZELM_DRIVE_Y=" + Path("OUTSIDE"),
        "UNZIP=-C",
        "ZELM_PORT_3F8=" + Path("caller.txt"),
        "ZELM_SCREEN_LOG=" + Path("screen.log"),
        "LC_ALL=C.UTF-8",
    };
    for (const char* name : {"UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        environment.push_back(std::string(name) + "=" + value);
      }
    }
    std::string asan_options;
    if (const char* value = std::getenv("ASAN_OPTIONS")) asan_options = value;
    // The caller's line is paced at 5 ms a byte; a clock 200 times as fast
    // makes the pacing cost next to nothing, and the run's date is fixed.
    const std::string faketime = FindFakeTimeLibrary();
    if (FixedClock()) {
      environment.push_back("LD_PRELOAD=" + faketime);
      environment.push_back("FAKETIME=@1993-03-05 09:05:00 x200");
      // A sanitized zelmor accepts the preloaded clock before its runtime.
      asan_options += asan_options.empty() ? "" : ":";
      asan_options += "verify_asan_link_order=0";
    }
    if (!asan_options.empty()) environment.push_back("ASAN_OPTIONS=" + asan_options);
    // The board's standing changes first, then this run's own.
    std::vector<std::string> all_changes = extra_environment;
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

  // True when runs get the fixed date 5 March 1993 (libfaketime is there).
  static bool FixedClock() { return !FindFakeTimeLibrary().empty(); }

  std::string Caller() const { return ReadHostFile(Path("caller.txt")); }
  std::string ScreenLog() const { return ReadHostFile(Path("screen.log")); }
  std::string Log() const { return ReadHostFile(Path("BBS/zelmor.log")); }
  std::string Report() const { return ReadHostFile(Path("BBS/REPORT.TXT")); }

  // Everything below a board directory, as relative names.
  std::vector<std::string> Tree(const std::string& relative) const {
    return ListTree(Path(relative));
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
