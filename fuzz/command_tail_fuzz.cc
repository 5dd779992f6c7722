// Splitting of a command tail into argv words, with the DOS paths in the
// words taken to host paths.
//
// Input: the command tail. Paths on C: (and drive-less paths, which the
// current drive C: holds) go under a fake root; other drives are unmapped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/program_runner.h"

namespace zelm {
namespace {

using fuzz::Check;

constexpr std::string_view kFakeRoot = "/srv/fake-c";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool DriveAt(std::string_view text, size_t at) {
  return at + 2 < text.size() && IsAsciiLetter(text[at]) && text[at + 1] == ':' &&
         IsSeparator(text[at + 2]);
}

// Where a word's DOS path begins: the first "X:" before a separator, else
// the first backslash; nothing when the word holds neither.
std::optional<size_t> PathStart(std::string_view word) {
  for (size_t at = 0; at < word.size(); ++at) {
    if (DriveAt(word, at)) return at;
  }
  size_t backslash = word.find('\\');
  if (backslash == std::string_view::npos) return std::nullopt;
  return backslash;
}

std::string ToHost(std::string_view dos_path) {
  std::string_view rest = dos_path;
  if (DriveAt(dos_path, 0)) {
    if ((dos_path[0] | 0x20) != 'c') return "";  // no such drive here
    rest.remove_prefix(2);
  }
  std::string host(kFakeRoot);
  if (rest.empty() || !IsSeparator(rest.front())) host += '/';
  for (char c : rest) host += c == '\\' ? '/' : c;
  return host;
}

std::vector<std::string_view> Runs(std::string_view tail) {
  std::vector<std::string_view> runs;
  size_t at = 0;
  while (at < tail.size()) {
    while (at < tail.size() && IsBlank(tail[at])) ++at;
    size_t start = at;
    while (at < tail.size() && !IsBlank(tail[at])) ++at;
    if (at > start) runs.push_back(tail.substr(start, at - start));
  }
  return runs;
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zelm::fuzz::Check;
  std::string_view tail(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> asked;
  std::vector<std::string> words =
      zelm::SplitCommandTail(tail, [&asked](std::string_view dos_path) {
        asked.emplace_back(dos_path);
        return zelm::ToHost(dos_path);
      });

  std::vector<std::string_view> runs = zelm::Runs(tail);
  Check(words.size() == runs.size(), "one word per run of non-blanks");
  size_t next_asked = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    Check(!word.empty(), "a word is never empty");
    for (char c : word) Check(!zelm::IsBlank(c), "a word holds no blank or tab");

    std::optional<size_t> start = zelm::PathStart(runs[i]);
    if (!start) {
      Check(word == runs[i], "a word without a DOS path passes as it is");
      continue;
    }
    std::string_view path = runs[i].substr(*start);
    Check(
        next_asked < asked.size() && asked[next_asked] == path,
        "the path handed over begins at the first X:\\ (else the first \\) of its word");
    ++next_asked;
    std::string host = zelm::ToHost(path);
    if (host.empty()) {
      Check(word == runs[i], "a path on an unmapped drive passes as it is");
      continue;
    }
    Check(word == std::string(runs[i].substr(0, *start)) + host,
          "a rewritten word keeps what stands before its path");
    Check(word.find('\\', *start) == std::string::npos,
          "a rewritten path holds no backslash");
  }
  Check(next_asked == asked.size(), "only words with a DOS path are taken to the host");
  return 0;
}
