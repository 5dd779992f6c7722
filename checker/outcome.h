// What zelmcheck concludes about each upload, and how it says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tester/verdict.h"

namespace zelm {

inline constexpr int kExitAllPassed = 0;
inline constexpr int kExitRejected = 1;
inline constexpr int kExitTrouble = 2;

// Where the private copy of an upload was after the pipeline.
enum class SnapshotPlace { kDownload, kBad, kGone };

struct CheckResult {
  std::string file;       // as named on the command line
  UploadVerdict verdict;  // kPass, kFail or kUntested
  std::string moved_to;   // where --bad-dir or --good-dir put the upload
  std::string trouble;    // a move or a write-back that failed; empty when none
};

// The pipeline's verdict when it gave one, checked against where the copy
// ended: a pass needs the copy still in the download directory. Without a
// verdict of the pipeline the place decides alone: in the bad directory
// "rejected", still in the download directory a pass, gone untested.
UploadVerdict FinalVerdict(const UploadVerdict& pipeline, SnapshotPlace place);

// 0 every upload passed; 2 when one could not be tested or a move or
// write-back failed; else 1 when one was rejected.
int ExitStatus(const std::vector<CheckResult>& results);

std::string_view VerdictWord(VerdictKind kind);  // "pass", "fail", "untested"

// One line for standard output, ending in LF: verdict, reason ("-" for a
// pass), the file, and the detail in brackets. Control bytes in names show
// as \xNN, so one upload is always one line.
std::string TextLine(const CheckResult& result);

// One JSON object and LF: {"file":...,"verdict":...,"reason":...,"detail":...}
// plus "moved_to" and "error" when set.
std::string JsonLine(const CheckResult& result);

// The sentence for standard error about a rejected or untested upload, or a
// failed move; empty for a clean pass.
std::string Sentence(const CheckResult& result);

// A JSON string with its quotes. Valid UTF-8 passes; control bytes, quote
// and backslash are escaped; a byte of 80h or above that is not part of
// valid UTF-8 is read as Latin-1 and written \u00XX.
std::string JsonString(std::string_view bytes);

// Bytes below 20h and 7Fh as \xNN, for one-line texts.
std::string PrintableText(std::string_view bytes);

}  // namespace zelm
