/*
 * Reduces a scanner's output to its finding lines and renames the path in each one so a caller
 * sees only names they know. FindingLines joins bytes from chunks of any size into lines and keeps
 * a line only if it ends in " FOUND", with limits on both count and length; Take ends an
 * unfinished last line and hands the findings over. CallerFinding then maps one such line, given
 * the directory the scanner ran in, to the upload's shown name or to an entry below the work tree,
 * and otherwise keeps only the finding's name.
 */
#include "tester/scanner_findings.h"

namespace zelm {
namespace {

constexpr std::string_view kFound = " FOUND";

// "a/./b" and "./a" as "a/b" and "a": clamscan names what it was given.
std::string WithoutDotSteps(std::string path) {
  size_t at;
  while ((at = path.find("/./")) != std::string::npos) path.erase(at, 2);
  while (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
    path.erase(path.size() - 2);
  }
  return path;
}

// `path` below `directory`: the rest after the slash, else nothing.
std::optional<std::string> Below(const std::string& path, const std::string& directory) {
  // There must be a slash right after the prefix and at least one character after that slash. So
  // "/w/workshop" is not below "/w/work", and "/w/work" itself gives nothing.
  if (directory.empty() || path.size() <= directory.size() + 1 ||
      path.compare(0, directory.size(), directory) != 0 ||
      path[directory.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(directory.size() + 1);
}

}  // namespace

void FindingLines::ChildWrote(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      EndLine();
    } else if (line_.size() < kLongestFindingLine) {
      line_ += c;
    } else {
      // The overlong line is marked rather than kept, so EndLine drops it however its first bytes
      // look.
      line_too_long_ = true;
    }
  }
}

void FindingLines::EndLine() {
  // Lines that end in CRLF are judged the same as lines that end in LF.
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  const bool finding =
      !line_too_long_ && line_.size() > kFound.size() &&
      line_.compare(line_.size() - kFound.size(), kFound.size(), kFound) == 0;
  // Findings beyond kMostFindings are dropped, but later lines are still read to their ends.
  if (finding && found_.size() < kMostFindings) found_.push_back(line_);
  line_.clear();
  line_too_long_ = false;
}

std::vector<std::string> FindingLines::Take() {
  if (!line_.empty()) EndLine();
  std::vector<std::string> found;
  found.swap(found_);
  return found;
}

std::optional<std::string> CallerFinding(std::string_view line,
                                         std::string_view directory,
                                         const FindingPaths& paths) {
  if (line.size() <= kFound.size() ||
      line.substr(line.size() - kFound.size()) != kFound) {
    return std::nullopt;
  }
  // The name of the finding has no ": "; a path may.
  const size_t colon = line.rfind(": ");
  // A colon at 0 would leave an empty path.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view what = line.substr(colon + 2);
  if (what.size() <= kFound.size()) return std::nullopt;
  std::string path(line.substr(0, colon));
  if (path.front() != '/') path = std::string(directory) + "/" + path;
  path = WithoutDotSteps(std::move(path));
  // A ".." step could lead anywhere: no name is better than a wrong one.
  if ((path + "/").find("/../") != std::string::npos) return std::string(what);
  if (path == paths.upload) return paths.upload_name + ": " + std::string(what);
  if (std::optional<std::string> entry = Below(path, paths.work)) {
    return *entry + ": " + std::string(what);
  }
  return std::string(what);
}

}  // namespace zelm
