#include "editor/path_check.h"

#include <algorithm>

#include "platform/dos_text.h"

namespace zelm {
namespace {

// The sizes of the texts the search works in.
constexpr size_t kEnvStringSize = 256;
constexpr size_t kVariableNameSize = 15;
constexpr size_t kValueSize = 256;
constexpr size_t kSearchTextSize = 128;
// Elements up to this long ("C:\", "C:", "BIN") get no backslash before the name.
constexpr size_t kBareElementLength = 3;
// Plain, read-only, hidden, system and archive files; no directories.
constexpr std::string_view kProgramLetters = "nahrs";

bool IsSeparator(char c) { return c == ' ' || c == '='; }

// The next word at or after `*position`, skipping separators before it.
std::string_view NextWord(std::string_view text, size_t* position) {
  size_t start = *position;
  while (start < text.size() && IsSeparator(text[start])) ++start;
  size_t end = start;
  while (end < text.size() && !IsSeparator(text[end])) ++end;
  *position = end;
  return text.substr(start, end - start);
}

// DOS refuses a path in which two separators follow each other (an element
// written with a trailing backslash gets a second one before the name); the
// host file services would pass over the empty component, so the search
// leaves such a text out itself.
bool HasEmptyComponent(std::string_view path) {
  for (size_t i = 1; i < path.size(); ++i) {
    bool here = path[i] == '\\' || path[i] == '/';
    bool before = path[i - 1] == '\\' || path[i - 1] == '/';
    if (here && before) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> GetEnvString(const std::vector<std::string>& environment,
                                        size_t n) {
  if (n > environment.size()) return std::nullopt;
  if (n == environment.size()) return std::string();
  return environment[n].substr(0, kEnvStringSize);
}

std::string GetEnvValue(const std::vector<std::string>& environment,
                        std::string_view name) {
  for (size_t n = 0;; ++n) {
    std::optional<std::string> entry = GetEnvString(environment, n);
    // An empty string ends the environment, wherever it stands.
    if (!entry || entry->empty()) return "";
    size_t position = 0;
    std::string_view variable = NextWord(*entry, &position).substr(0, kVariableNameSize);
    if (EqualsIgnoringAsciiCase(variable, name)) {
      return std::string(NextWord(*entry, &position).substr(0, kValueSize));
    }
  }
}

bool IsInPath(FileUtil& fileutil, const std::vector<std::string>& environment,
              std::string_view name) {
  fileutil.ReportErrors = false;
  std::string path = GetEnvValue(environment, "path");
  size_t position = 0;
  while (position <= path.size()) {
    size_t end = path.find(';', position);
    if (end == std::string::npos) end = path.size();
    std::string search(path, position, end - position);
    if (search.size() > kBareElementLength) search += '\\';
    search += name;
    search.resize(std::min(search.size(), kSearchTextSize));
    SearchEntry entry;
    if (!HasEmptyComponent(search) &&
        fileutil.FindFirstEntry(search, kProgramLetters, &entry)) {
      return true;
    }
    position = end + 1;
  }
  return false;
}

}  // namespace zelm
