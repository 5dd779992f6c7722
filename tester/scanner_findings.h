// What a scanner says it found, as a caller may see it: ClamAV's scanners
// write one line "PATH: NAME FOUND" per finding, PATH inside the run's
// private directory, which no caller is ever shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_runner.h"

namespace zelm {

// Keeps the finding lines of what a child writes and nothing else; a scanner
// that lists every file it looked at ("PATH: OK") costs no memory.
class FindingLines : public ChildOutputSink {
 public:
  void ChildWrote(std::string_view bytes) override;
  // The finding lines so far (the last one even without its line end), and
  // starts again.
  std::vector<std::string> Take();

 private:
  void EndLine();

  std::string line_;
  bool line_too_long_ = false;
  std::vector<std::string> found_;
};

// At most this many findings are kept per run, each line at most this long:
// an archive of ten thousand infected entries says enough in a few.
inline constexpr size_t kMostFindings = 8;
inline constexpr size_t kLongestFindingLine = 1024;

struct FindingPaths {
  std::string work;         // the work tree: what lies below it is named relative to it
  std::string upload;       // the copy under test: named `upload_name`
  std::string upload_name;  // the upload's name as the caller knows it
};

// `line` ("PATH: NAME FOUND") with PATH, absolute or relative to
// `directory` (where the scanner ran), named as `paths` says; a PATH
// anywhere else is left out, so only "NAME FOUND" remains. Nothing when
// `line` is no finding.
std::optional<std::string> CallerFinding(std::string_view line,
                                         std::string_view directory,
                                         const FindingPaths& paths);

}  // namespace zelm
