// A board for the hostile-archive and fault suites: the built zelmor on a
// temporary board (integration_board_test_support.h) with a scanner, a move
// program and an extractor that note what they were given, a snapshot of the
// board outside the work directory, and runs that can be limited, stopped in
// the middle or killed.
//
// When the tests run as root, zelmor runs as "nobody": a BBS door never runs
// as root, and to root a directory without permissions is no obstacle, so
// the permission cases would prove nothing.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tester/integration_board_test_support.h"

namespace zelm {
namespace hostile {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// The names and contents of the sound upload put after each hostile one.
inline const std::string kSoundFile = "SOUND.TXT";
inline const std::string kSoundData = "a sound upload\n";

// Runs as nobody when the suite runs as root.
inline bool RunsAsNobody() { return geteuid() == 0; }

// Known faults are skipped until fixed; ZELM_RUN_KNOWN_FAULTS=1 runs them.
inline bool RunKnownFaults() {
  const char* value = std::getenv("ZELM_RUN_KNOWN_FAULTS");
  return value != nullptr && std::string(value) == "1";
}
#define ZELM_KNOWN_FAULT(why) \
  if (!::zelm::hostile::RunKnownFaults()) GTEST_SKIP() << "known fault: " << (why)

// --- Archives made by hand --------------------------------------------------

// Deflate (RFC 1951) bits: values least significant bit first, Huffman codes
// most significant bit first.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
  }
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
  }
  std::string Finish() {
    if (used_ != 0) bytes_.push_back(static_cast<char>(current_));
    used_ = 0;
    current_ = 0;
    return bytes_;
  }

 private:
  void Bit(uint32_t bit) {
    current_ = static_cast<uint8_t>(current_ | (bit << used_));
    if (++used_ == 8) {
      bytes_.push_back(static_cast<char>(current_));
      used_ = 0;
      current_ = 0;
    }
  }
  std::string bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// One fixed-Huffman block: a zero byte, then `repeats` copies of the last
// 258 bytes (distance 1): 1 + 258 * repeats zero bytes in 13 bits a copy.
inline std::string DeflatedZeros(uint32_t repeats) {
  BitWriter out;
  out.Bits(1, 1);     // the last block
  out.Bits(1, 2);     // fixed Huffman codes
  out.Code(0x30, 8);  // literal 0
  for (uint32_t i = 0; i < repeats; ++i) {
    out.Code(0xC0 + (285 - 280), 8);  // length 258
    out.Code(0, 5);                   // distance 1
  }
  out.Code(0, 7);  // end of block
  return out.Finish();
}

inline uint32_t Crc32OfZeros(uint64_t count) {
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    table[n] = c;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (uint64_t i = 0; i < count; ++i) crc = table[crc & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

// A sound ZIP holding one deflated file of zeros, `repeats` * 258 + 1 bytes
// long: a few kilobytes that unpack to megabytes.
inline void WriteZipBomb(const std::string& path, const std::string& entry,
                         uint32_t repeats) {
  using board::Put16;
  using board::Put32;
  const std::string data = DeflatedZeros(repeats);
  const uint32_t size = 1 + 258 * repeats;
  const uint32_t crc = Crc32OfZeros(size);
  const uint32_t packed = static_cast<uint32_t>(data.size());
  const uint32_t name_size = static_cast<uint32_t>(entry.size());
  const uint32_t dos_time = 0x6000, dos_date = (2020 - 1980) << 9 | 6 << 5 | 1;
  std::string out;
  Put32(&out, 0x04034b50);
  for (uint32_t v : {20u, 0u, 8u, dos_time, dos_date}) Put16(&out, v);
  for (uint32_t v : {crc, packed, size}) Put32(&out, v);
  Put16(&out, name_size);
  Put16(&out, 0);
  out += entry + data;
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  std::string central;
  Put32(&central, 0x02014b50);
  for (uint32_t v : {3u << 8 | 20u, 20u, 0u, 8u, dos_time, dos_date}) Put16(&central, v);
  for (uint32_t v : {crc, packed, size}) Put32(&central, v);
  for (uint32_t v : {name_size, 0u, 0u, 0u, 0u}) Put16(&central, v);
  Put32(&central, 0100644u << 16);
  Put32(&central, 0);
  central += entry;
  out += central;
  Put32(&out, 0x06054b50);
  for (uint32_t v : {0u, 0u, 1u, 1u}) Put16(&out, v);
  Put32(&out, static_cast<uint32_t>(central.size()));
  Put32(&out, central_offset);
  Put16(&out, 0);
  WriteHostFile(path, out);
}

// --- What the board's programs noted ----------------------------------------

// One start of the scanner: the directory it was started in, the names it
// found there, and the result it ended with.
struct ScanRun {
  std::string directory;
  std::vector<std::string> names;
  int result = -1;
};

// One line of the record, in order: "scan", "move" or "extract".
struct Event {
  std::string kind;
  std::string text;  // the directory, or "SOURCE DESTINATION", or the archive
  ScanRun scan;
};

inline std::vector<Event> ParseRecord(const std::string& text) {
  std::vector<Event> events;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "scan" || word == "move" || word == "extract") {
      events.push_back(Event{word, rest, {}});
      if (word == "scan") events.back().scan.directory = rest;
    } else if (!events.empty() && events.back().kind == "scan") {
      if (word == "name") {
        events.back().scan.names.push_back(rest);
      } else if (word == "result") {
        events.back().scan.result = std::atoi(rest.c_str());
      } else if (!events.back().scan.names.empty()) {
        // The rest of a name with a line end in it.
        events.back().scan.names.back() += "\n" + line;
      }
    }
  }
  return events;
}

// The scanner runs since the last move before the move of `upload` (the
// scanner runs of that upload's own test).
inline std::vector<ScanRun> ScansOf(const std::vector<Event>& events,
                                    const std::string& upload) {
  std::vector<ScanRun> scans;
  for (const Event& event : events) {
    if (event.kind == "scan") scans.push_back(event.scan);
    if (event.kind != "move") continue;
    const std::string source = event.text.substr(0, event.text.find(' '));
    if (source.size() > upload.size() &&
        source.compare(source.size() - upload.size() - 1, std::string::npos,
                       "/" + upload) == 0) {
      return scans;
    }
    scans.clear();
  }
  return {};
}

// The runs of the work-tree walk: those in `work` or below it. The scan of
// the archive as a whole runs in the download directory.
inline std::vector<ScanRun> InWork(const std::string& work,
                                   const std::vector<ScanRun>& scans) {
  std::vector<ScanRun> walk;
  for (const ScanRun& scan : scans) {
    if (scan.directory == work || scan.directory.rfind(work + "/", 0) == 0) {
      walk.push_back(scan);
    }
  }
  return walk;
}

// --- The board ---------------------------------------------------------------

struct RunOptions {
  rlim_t file_size_limit = RLIM_INFINITY;  // for zelmor and every child
  bool ignore_file_size_signal = false;    // writes past the limit fail instead
};

struct RunOutcome {
  bool hung = false;  // still running after the generous limit: killed
  bool exited = false;
  int exit_code = -1;
  int signal = 0;
};

// Entries of a board: relative path -> "mode size mtime owner [-> link target]".
using Snapshot = std::map<std::string, std::string>;

class HostileBoard {
 public:
  HostileBoard() {
    EXPECT_EQ(mkdir(Path("OBS").c_str(), 0777), 0);
    // As a run leaves it: private to the tester.
    EXPECT_EQ(chmod(Work().c_str(), 0700), 0);
    WriteHostFile(Path("BBS/zelmor.log"), "");
    WriteHostFile(Path("BBS/REPORT.TXT"), "");
    WriteProgram("recscan", RecordingScanner());
    WriteProgram("recmv", "printf 'move %s %s\\n' \"$1\" \"$2\" >> " + Record() + "\n" +
                              Gate("move") + "exec mv \"$@\"\n");
    WriteProgram("failmv",
                 "printf 'move %s %s\\n' \"$1\" \"$2\" >> " + Record() + "\nexit 1\n");
    WriteProgram("recunzip",
                 "if [ \"$1\" = -v ]; then exec unzip \"$@\"; fi\n"
                 "printf 'extract %s\\n' \"$2\" >> " +
                     Record() + "\n" + "unzip \"$@\"\nrc=$?\n" + Gate("extract") +
                     "exit $rc\n");
    EXPECT_EQ(mkfifo(Path("OBS/gate").c_str(), 0666), 0);
    Configure(Configuration());
  }

  // The board's configuration: no caller's line (local mode), no banner, the
  // recording scanner with the one-line EICAR database, mv through the
  // recording move program, the real archivers.
  static std::vector<std::string> Configuration() {
    std::vector<std::string> config = board::StandardConfiguration();
    config[2] = "0000";
    config[9] = "NONE";
    config[10] = "recscan";
    config[12] = "recmv";
    return config;
  }

  void Configure(const std::vector<std::string>& lines) { board_.Configure(lines); }

  const std::string& root() const { return board_.root(); }
  std::string Path(const std::string& relative) const { return board_.Path(relative); }
  std::string Work() const { return Path("WORK"); }

  // A sound ZIP in the download directory.
  void MakeSound(const std::string& upload, const std::string& file = kSoundFile) {
    board::WriteZip(Path("UP/" + upload), {{file, kSoundData}});
  }

  // Stop the scanner ("scan"), the extraction ("extract") or the move
  // ("move") at its n-th start, until the run is killed.
  void BlockAt(const std::string& kind, int n) {
    WriteHostFile(Path("OBS/block-" + kind), std::to_string(n) + "\n");
  }

  // Every entry of the board except the work directory's contents and the
  // record of the run.
  Snapshot Take() const {
    Snapshot snapshot;
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root(), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = fs::relative(it->path(), root()).string();
      if (name == "OBS" || name == "WORK") it.disable_recursion_pending();
      if (name == "OBS") continue;
      struct stat st {};
      if (lstat(it->path().c_str(), &st) != 0) continue;
      std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) +
                         " " + std::to_string(st.st_mtim.tv_sec) + "." +
                         std::to_string(st.st_mtim.tv_nsec) + " " +
                         std::to_string(st.st_uid);
      if (S_ISLNK(st.st_mode))
        text += " -> " + fs::read_symlink(it->path(), error).string();
      if (name == "WORK") text = std::to_string(st.st_mode);  // filled and emptied
      snapshot[name] = text;
    }
    return snapshot;
  }

  // What changed between two snapshots, other than what a run may change:
  // the uploads named (in the download, good and bad directories, which
  // change with them) and the log and report, which grow.
  static std::vector<std::string> Changes(const Snapshot& before, const Snapshot& after,
                                          const std::vector<std::string>& uploads) {
    auto upload_entry = [&](const std::string& name) {
      if (name == "BBS/zelmor.log" || name == "BBS/REPORT.TXT") return true;
      for (const char* dir : {"UP", "GOOD", "BAD"}) {
        for (const std::string& upload : uploads) {
          if (name == std::string(dir) + "/" + upload) return true;
        }
      }
      return false;
    };
    // The three directories stay directories of the same owner; only their
    // times change.
    auto same_directory = [](const std::string& name, const std::string& old_text,
                             const std::string& new_text) {
      if (name != "UP" && name != "GOOD" && name != "BAD") return false;
      auto mode_and_owner = [](const std::string& text) {
        return text.substr(0, text.find(' ')) + text.substr(text.rfind(' '));
      };
      return mode_and_owner(old_text) == mode_and_owner(new_text);
    };
    std::vector<std::string> changes;
    for (const auto& [name, text] : before) {
      auto found = after.find(name);
      if (found == after.end()) {
        if (!upload_entry(name)) changes.push_back("gone: " + name);
      } else if (found->second != text && !upload_entry(name) &&
                 !same_directory(name, text, found->second)) {
        changes.push_back("changed: " + name + " (" + text + " -> " + found->second +
                          ")");
      }
    }
    for (const auto& [name, text] : after) {
      if (before.count(name) == 0 && !upload_entry(name))
        changes.push_back("new: " + name);
    }
    return changes;
  }

  // Where an upload is: "UP", "GOOD", "BAD", several of them, or nothing.
  std::string Place(const std::string& upload) const {
    std::string place;
    for (const char* dir : {"UP", "GOOD", "BAD"}) {
      if (HostExists(Path(std::string(dir) + "/" + upload))) {
        place += place.empty() ? dir : std::string("+") + dir;
      }
    }
    return place;
  }

  std::vector<std::string> WorkTree() const { return board::ListTree(Work()); }
  std::string Log() const { return ReadHostFile(Path("BBS/zelmor.log")); }
  std::vector<Event> Events() const {
    return ParseRecord(ReadHostFile(Path("OBS/scans.txt")));
  }
  void ForgetEvents() { unlink(Path("OBS/scans.txt").c_str()); }

  // Starts zelmor C:\BBS with the uploads in a process group of its own;
  // its pid, or -1.
  pid_t Start(const std::vector<std::string>& uploads, const RunOptions& options = {}) {
    HandOverToNobody();
    std::vector<std::string> words = {Program(), "C:\\BBS"};
    words.insert(words.end(), uploads.begin(), uploads.end());
    std::vector<std::string> environment = {
        "PATH=" + Path("BIN") + ":/usr/local/bin:/usr/bin:/bin",
        "ZELM_DRIVE_C=" + root(),
        "ZELM_DRIVE_Z=/",
        "UNZIP=-C",
        "ZELM_SCREEN_LOG=" + Path("OBS/screen.log"),
        "LC_ALL=C.UTF-8",
    };
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) {
        environment.push_back(std::string(name) + "=" + value);
      }
    }
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string out = Path("OBS/stdout.txt"), err = Path("OBS/stderr.txt");
    const bool drop = RunsAsNobody();

    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only calls that are safe after fork.
    setpgid(0, 0);
    if (options.file_size_limit != RLIM_INFINITY) {
      const rlimit limit{options.file_size_limit, options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.ignore_file_size_signal) signal(SIGXFSZ, SIG_IGN);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || o < 0 || e < 0 || chdir(root().c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    if (drop &&
        (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)) {
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  // Waits for a started zelmor, with a limit no sound run comes near; one
  // that is still running then counts as hung and is killed.
  static RunOutcome Wait(pid_t pid) {
    RunOutcome outcome;
    if (pid < 0) return outcome;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0) return outcome;
      if (std::chrono::steady_clock::now() > limit) {
        outcome.hung = true;
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return outcome;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    outcome.exited = WIFEXITED(status);
    outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
  }

  // Kills a started zelmor with SIGKILL, as a BBS or a power cut would, and
  // then what it left running in its group (the program it waited for).
  // The group is ended while zelmor is not yet reaped, so its number is
  // still that group's.
  static void Kill(pid_t pid) {
    if (pid < 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitid(P_PID, static_cast<id_t>(pid), nullptr, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
  }

  RunOutcome Run(const std::vector<std::string>& uploads,
                 const RunOptions& options = {}) {
    return Wait(Start(uploads, options));
  }

  // Waits until a blocked program says it has stopped; false after the
  // generous limit.
  bool WaitUntilBlocked() const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!HostExists(Path("OBS/blocked"))) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // Lets the next run go through without stopping anywhere.
  void Unblock() {
    for (const char* file :
         {"OBS/block-scan", "OBS/block-extract", "OBS/block-move", "OBS/blocked",
          "OBS/count-scan", "OBS/count-extract", "OBS/count-move"}) {
      unlink(Path(file).c_str());
    }
  }

  // The zelmor to run. For nobody, a link to the built one (or a copy) on
  // the board: the build tree may lie where nobody cannot reach it.
  std::string Program() const {
    if (!RunsAsNobody()) return board::ZelmorPath();
    const std::string own = Path("OBS/zelmor");
    if (!HostExists(own) && link(board::ZelmorPath().c_str(), own.c_str()) != 0) {
      std::error_code error;
      std::filesystem::copy_file(board::ZelmorPath(), own, error);
      EXPECT_FALSE(error) << error.message();
      EXPECT_EQ(chmod(own.c_str(), 0755), 0);
    }
    return own;
  }

  // Gives the board to nobody (see the top of this file); links are not
  // followed, and permissions an archive set are left as they are.
  void HandOverToNobody() const {
    if (!RunsAsNobody()) return;
    namespace fs = std::filesystem;
    EXPECT_EQ(lchown(root().c_str(), kNobody, kNogroup), 0);
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root(), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      EXPECT_EQ(lchown(it->path().c_str(), kNobody, kNogroup), 0) << it->path();
    }
  }

 private:
  std::string Record() const { return "'" + Path("OBS/scans.txt") + "'"; }

  // Stops the program at its n-th start (BlockAt) until it is killed.
  std::string Gate(const std::string& kind) const {
    const std::string block = "'" + Path("OBS/block-" + kind) + "'";
    const std::string count = "'" + Path("OBS/count-" + kind) + "'";
    return "if [ -e " + block + " ]; then\n  echo >> " + count + "\n  if [ \"$(wc -l < " +
           count + ")\" = \"$(cat " + block + ")\" ]; then\n    : > '" +
           Path("OBS/blocked") + "'\n    read x < '" + Path("OBS/gate") + "'\n  fi\nfi\n";
  }

  // Notes the directory and every name in it, then lets clamscan judge and
  // notes its result. A directory that it can read and that holds nothing but
  // directories gives clamscan nothing to do (it does not descend), so it is
  // not started there: a 500-deep tree stays quick.
  std::string RecordingScanner() const {
    return "{\n"
           "  printf 'scan %s\\n' \"$PWD\"\n"
           "  for f in * .*; do\n"
           "    case $f in .|..) continue ;; esac\n"
           "    if [ -e \"$f\" ] || [ -L \"$f\" ]; then printf 'name %s\\n' \"$f\"; fi\n"
           "  done\n"
           "} >> " +
           Record() + "\n" + Gate("scan") +
           "if [ -r . ]; then\n"
           "  only_directories=yes\n"
           "  for f in * .*; do\n"
           "    case $f in .|..) continue ;; esac\n"
           "    if [ -L \"$f\" ] || { [ -e \"$f\" ] && [ ! -d \"$f\" ]; }; then\n"
           "      only_directories=no\n"
           "      break\n"
           "    fi\n"
           "  done\n"
           "  if [ $only_directories = yes ]; then\n"
           "    echo 'result 0' >> " +
           Record() +
           "\n"
           "    exit 0\n"
           "  fi\n"
           "fi\n"
           "clamscan --no-summary \"$@\"\n"
           "rc=$?\n"
           "echo \"result $rc\" >> " +
           Record() +
           "\n"
           "exit $rc\n";
  }

  void WriteProgram(const std::string& name, const std::string& body) {
    const std::string path = Path("BIN/" + name);
    WriteHostFile(path, "#!/bin/sh\n" + body);
    EXPECT_EQ(chmod(path.c_str(), 0755), 0) << path;
  }

  board::Board board_;
};

}  // namespace hostile
}  // namespace zelm
