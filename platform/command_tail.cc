#include "platform/program_runner.h"

#include <optional>

#include "platform/dos_text.h"

namespace zelm {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where the DOS path in a word begins: the first "X:" followed by a
// separator, else the first backslash. A word with only slashes is taken for
// a host path or a switch and left alone.
std::optional<size_t> DosPathStart(std::string_view word) {
  for (size_t i = 0; i + 2 < word.size(); ++i) {
    if (IsAsciiLetter(word[i]) && word[i + 1] == ':' &&
        (word[i + 2] == '\\' || word[i + 2] == '/')) {
      return i;
    }
  }
  size_t backslash = word.find('\\');
  if (backslash == std::string_view::npos) return std::nullopt;
  return backslash;
}

std::string RewriteWord(std::string_view word,
                        const std::function<std::string(std::string_view)>& to_host) {
  std::optional<size_t> start = DosPathStart(word);
  if (!start) return std::string(word);
  std::string host = to_host(word.substr(*start));
  if (host.empty()) return std::string(word);
  return std::string(word.substr(0, *start)) + host;
}

}  // namespace

std::vector<std::string> SplitCommandTail(
    std::string_view tail, const std::function<std::string(std::string_view)>& to_host) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    size_t start = i;
    while (i < tail.size() && !IsBlank(tail[i])) ++i;
    if (i > start) words.push_back(RewriteWord(tail.substr(start, i - start), to_host));
  }
  return words;
}

}  // namespace zelm
