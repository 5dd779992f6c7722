// DOS path text and wildcards: parsing, resolution against a current
// directory, the directory text, and wildcard matching of a pattern against
// a name.
//
// Input: the whole of it is a path text; split at its first LF it is also a
// wildcard pattern (before) and a name (after).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dos_path.h"

namespace zelm {
namespace {

using fuzz::Check;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Resolution must leave only real names: any "." or ".." is gone, whether it was consumed or could
// not climb above the root.
void CheckResolved(const std::vector<std::string>& components) {
  for (const std::string& component : components) {
    Check(!component.empty(), "a resolved path has no empty component");
    Check(component != "." && component != "..",
          "a resolved path has no . or .. component (it cannot leave its root)");
    for (char c : component)
      Check(!IsSeparator(c), "a resolved component holds no separator");
  }
}

void CheckPath(std::string_view text) {
  DosPath path = ParseDosPath(text);
  Check(path.drive >= 0 && path.drive <= 26, "the drive number lies in 0..26");
  // A drive counts only in the first two characters; a letter and ':' found later in the text are
  // not a drive.
  bool has_drive = text.size() >= 2 && text[1] == ':' && IsAsciiLetter(text[0]);
  Check((path.drive != 0) == has_drive,
        "a drive is parsed exactly for a leading letter and :");
  if (has_drive) {
    // OR-ing 0x20 lowers an ASCII letter: 'C' becomes 'c', and 'c' - 'a' + 1 = 3. Drive 0 means
    // none, which keeps the range 0..26.
    Check(path.drive == (text[0] | 0x20) - 'a' + 1, "the drive number is the letter's");
  }
  size_t total = 0;
  for (const std::string& component : path.components) {
    Check(!component.empty(), "a parsed path has no empty component");
    for (char c : component)
      Check(!IsSeparator(c), "a parsed component holds no separator");
    total += component.size();
  }
  // Components are the text without its separators and drive, so their lengths together cannot
  // exceed the text.
  Check(total <= text.size(), "the components come from the text");

  const std::vector<std::string> root;
  // The same path is resolved from the root (empty) and from \BBS\UP, so relative and absolute
  // behaviour can be compared.
  const std::vector<std::string> current = {"BBS", "UP"};
  std::vector<std::string> from_root = ResolveComponents(root, path);
  std::vector<std::string> from_current = ResolveComponents(current, path);
  CheckResolved(from_root);
  CheckResolved(from_current);
  if (path.absolute) {
    Check(from_current == from_root,
          "an absolute path does not depend on the current directory");
  }
  // From the root, each parsed component adds at most one name, and ".." at the root removes
  // nothing further.
  Check(from_root.size() <= path.components.size(), "resolution never adds components");
  Check(from_current.size() <= current.size() + path.components.size(),
        "resolution adds at most the path's components");

  for (const std::vector<std::string>* resolved : {&from_root, &from_current}) {
    std::string directory = DosDirectoryText(*resolved);
    Check(!directory.empty() && directory[0] == '\\', "a directory text begins with \\");
    // Only an empty component list gives exactly "\".
    Check((directory == "\\") == resolved->empty(), "only the root reads \\");
    Check(directory.find("\\\\") == std::string::npos,
          "a directory text has no doubled \\");
    Check(directory.size() == 1 || directory.back() != '\\',
          "a directory text below the root has no trailing \\");
    // The directory text names the same place again, from any directory.
    DosPath again = ParseDosPath(directory);
    Check(again.drive == 0 && again.absolute,
          "a directory text is drive-less and absolute");
    // The directory text is absolute, so it must resolve to the same components even from the
    // non-root current directory \BBS\UP.
    Check(ResolveComponents(current, again) == *resolved,
          "a directory text resolves back to its components");
  }
}

struct Halves {
  std::string_view base, extension;
};

// Splits at the last dot: "A.B.C" gives base "A.B" and extension "C". A name with no dot gives an
// empty extension.
Halves SplitAtLastDot(std::string_view text) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

void CheckWildcards(std::string_view pattern, std::string_view name) {
  bool match = DosWildcardMatch(pattern, name);
  Check(DosWildcardMatch(fuzz::AsciiUpper(pattern), fuzz::AsciiLower(name)) == match &&
            DosWildcardMatch(fuzz::AsciiLower(pattern), fuzz::AsciiUpper(name)) == match,
        "wildcard matching ignores ASCII case");
  Check(DosWildcardMatch(name, name) && DosWildcardMatch(pattern, pattern),
        "every text matches itself as a pattern");
  Check(DosWildcardMatch("*.*", name), "*.* matches every name");

  Halves n = SplitAtLastDot(name);
  // "README" matches "*" and "A.TXT" does not. "A." has an empty extension, so it matches too.
  Check(DosWildcardMatch("*", name) == n.extension.empty(),
        "* matches exactly the names without extension");
  Check(DosWildcardMatch("*." + std::string(n.extension), name),
        "*.EXT matches every name with that extension");
  // A star after any head of the base still matches (the base may hold
  // dots of its own; the extension never does).
  std::string starred =
      std::string(n.base.substr(0, pattern.size() % (n.base.size() + 1))) + "*." +
      std::string(n.extension);
  // The head length is pattern.size() modulo (base size + 1), so it lies in 0..base size. For
  // example, pattern "ab" and name "FILE.TXT" give 2 % 5 = 2, so the starred pattern is "FI*.TXT".
  Check(DosWildcardMatch(starred, name), "a base cut off by * still matches");
  // '?' stands for any one character.
  if (!name.empty()) {
    size_t at = pattern.size() % name.size();
    // The dot is never replaced, so only a base or extension character becomes '?' and the split
    // between them stays the same.
    if (name[at] != '.') {
      std::string questioned(name);
      questioned[at] = '?';
      Check(DosWildcardMatch(questioned, name), "? matches any one character");
    }
  }

  // Only a pattern with no '*' or '?' is checked this way: base and extension are compared
  // separately, ignoring ASCII case.
  if (!HasWildcard(pattern)) {
    Halves p = SplitAtLastDot(pattern);
    bool same = fuzz::AsciiUpper(p.base) == fuzz::AsciiUpper(n.base) &&
                fuzz::AsciiUpper(p.extension) == fuzz::AsciiUpper(n.extension);
    Check(match == same, "a plain pattern matches only its own name, in any case");
  }
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  zelm::CheckPath(input);
  // Without an LF, the whole input serves as both pattern and name.
  size_t split = input.find('\n');
  if (split != std::string_view::npos) {
    zelm::CheckWildcards(input.substr(0, split), input.substr(split + 1));
  } else {
    zelm::CheckWildcards(input, input);
  }
  return 0;
}
