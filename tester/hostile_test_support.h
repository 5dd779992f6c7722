// A board for the hostile-archive and fault suites: the built zelmor on a
// temporary board (integration_board_test_support.h) with the recording
// scanner, move program and extractor of tester/testdata/recording, which
// note what they were given (scan_record_test_support.h), a snapshot of the
// board outside the work directory, and runs that can be limited, stopped in
// the middle or killed (run_control_test_support.h).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "tester/integration_board_test_support.h"
#include "tester/run_control_test_support.h"
#include "tester/scan_record_test_support.h"
#include "tester/zip_bomb_test_support.h"

namespace zelm {
namespace hostile {

// The names and contents of the sound upload put after each hostile one.
inline const std::string kSoundFile = "SOUND.TXT";
inline const std::string kSoundData = "a sound upload\n";

// Known faults are skipped until fixed; ZELM_RUN_KNOWN_FAULTS=1 runs them.
inline bool RunKnownFaults() {
  const char* value = std::getenv("ZELM_RUN_KNOWN_FAULTS");
  return value != nullptr && std::string(value) == "1";
}
#define ZELM_KNOWN_FAULT(why) \
  if (!::zelm::hostile::RunKnownFaults()) GTEST_SKIP() << "known fault: " << (why)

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
    for (const char* program : {"gate", "recscan", "recmv", "failmv", "recunzip"}) {
      CopyProgram(program);
    }
    EXPECT_EQ(mkfifo(Path("OBS/gate").c_str(), 0666), 0);
    Configure(Configuration());
  }

  // The board's configuration: no caller's line (local mode), no banner, the
  // recording scanner with the one-line EICAR database, mv through the
  // recording move program, the real archivers.
  static std::vector<std::string> Configuration() {
    std::vector<std::string> config = board::StandardConfiguration();
    config[ConfigLine("BasePort")] = "0000";
    config[ConfigLine("BannerFile")] = "NONE";
    config[ConfigLine("ScannerProgram")] = "recscan";
    config[ConfigLine("MoveProgram")] = "recmv";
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

  std::vector<std::string> WorkTree() const {
    return HostNames(Work(), Listing::kWholeTree);
  }
  std::string Log() const { return ReadHostFile(Path("BBS/zelmor.log")); }
  std::vector<Event> Events() const {
    return ParseRecord(ReadHostFile(Path("OBS/scans.txt")));
  }
  void ForgetEvents() { unlink(Path("OBS/scans.txt").c_str()); }

  // Starts zelmor C:\BBS with the uploads in a process group of its own;
  // its pid, or -1.
  pid_t Start(const std::vector<std::string>& uploads, const RunOptions& options = {}) {
    HandOverToNobody();
    ProgramStart start;
    start.argv = {Program(), "C:\\BBS"};
    start.argv.insert(start.argv.end(), uploads.begin(), uploads.end());
    start.environment = board::BoardEnvironment(root());
    start.environment.push_back("ZELM_SCREEN_LOG=" + Path("OBS/screen.log"));
    // Where the recording programs keep their record: outside every
    // directory a confined child may write to, so they run unconfined (the
    // confinement has its own tests, tester/confinement_integration_test.cc).
    start.environment.push_back("ZELM_TEST_BOARD=" + root());
    start.environment.push_back("ZELM_CONFINE=off");
    start.environment.insert(start.environment.end(), options.environment.begin(),
                             options.environment.end());
    start.directory = root();
    start.output = Path("OBS/stdout.txt");
    start.error = Path("OBS/stderr.txt");
    start.own_group = true;
    start.file_size_limit = options.file_size_limit;
    start.ignore_file_size_signal = options.ignore_file_size_signal;
    start.as_nobody = RunsAsNobody();
    return StartProgram(start);
  }

  RunOutcome Run(const std::vector<std::string>& uploads,
                 const RunOptions& options = {}) {
    return WaitWithLimit(Start(uploads, options));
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
  // One of the recording programs, into the board's BIN.
  void CopyProgram(const std::string& name) {
    const std::string source =
        std::string(ZELM_SOURCE_DIR) + "/tester/testdata/recording/" + name;
    const std::string text = ReadHostFile(source);
    EXPECT_FALSE(text.empty()) << source;
    WriteHostFile(Path("BIN/" + name), text, 0755);
  }

  board::Board board_;
};

}  // namespace hostile
}  // namespace zelm
