// What the tester concluded about one upload, in words and facts a program
// can read: zelmcheck renders them, zelmor shows and logs them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelm {

enum class VerdictKind { kNotJudged, kPass, kFail, kUntested };

struct UploadVerdict {
  VerdictKind kind = VerdictKind::kNotJudged;
  // One word: "virus", "scanner", "archive", "device", "date", "unreadable",
  // "name", "link", "empty", "work-directory"; empty for a pass.
  std::string reason;
  // What decided it, when known: the scanner's finding ("x.com: Eicar FOUND"),
  // "exit 2" of the archiver or the scanner, the device-named entry.
  std::string detail;
};

// How the scanner's runs for one upload ended, the worst run counting.
enum class ScannerOutcome {
  kNotRun,    // no scanner run for this upload
  kClean,     // every run said 0
  kFound,     // a run objected (it named what it found, or said 1)
  kFailed,    // a run ended in an error of its own (exit 2): nothing judged
  kNotFound,  // the scanner could not be started
};

// What the children said of one upload beyond the verdict.
struct UploadNotes {
  ScannerOutcome scanner = ScannerOutcome::kNotRun;
  uint16_t scanner_exit = 0;  // the run that decided the outcome
  // The scanner's finding lines, the files named as the caller knows them.
  std::vector<std::string> findings{};
  bool timed_out = false;  // some child ran out of time
  // The device-name listing's result word, when a listing ran.
  std::optional<uint16_t> listing_exit{};
  bool listing_timed_out = false;
  // The first entry named like a device, read from the archive itself.
  std::string device_entry{};
  // The archive's entries could not be read at all: not an archive of its
  // kind, or damaged before its first entry.
  bool entries_unreadable = false;
};

}  // namespace zelm
