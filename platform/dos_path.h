// Pure DOS rules on strings: path parsing and canonicalisation, wildcard
// matching, date packing. No host access here, so each rule is a table test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// A DOS path as written: optional "X:", then components separated by '\' or '/'.
struct DosPath {
  int drive = 0;          // 1 = A ... 26 = Z; 0 when the text names no drive
  bool absolute = false;  // begins with a separator (after the drive)
  std::vector<std::string> components;  // as written, "." and ".." kept
};

DosPath ParseDosPath(std::string_view text);

// Applies `path` to the current directory `current` (components from the
// drive's root): an absolute path starts at the root, "." is dropped, ".."
// goes up one level and stays at the root when already there.
std::vector<std::string> ResolveComponents(const std::vector<std::string>& current,
                                           const DosPath& path);

// The same result in a form that need not copy `current`: its first `kept`
// components followed by `rest`. `kept` is as large as it can be (a path
// that climbs and names the same components again keeps them), so `rest`
// never begins with the component of `current` that follows the kept ones.
struct PathBelowCurrent {
  size_t kept = 0;
  std::vector<std::string> rest;
};
PathBelowCurrent ResolveBelowCurrent(const std::vector<std::string>& current,
                                     const DosPath& path);

// Whether a DOS path can spell the host name `name` as one component: not
// when it holds a backslash, which a host name may hold and DOS reads as a
// separator.
bool IsDosSpellable(std::string_view name);

// "\" for the root, else "\A\B": the drive-less directory text of DOS.
std::string DosDirectoryText(const std::vector<std::string>& components);

// DOS wildcard match, ASCII case-insensitive: base and extension split at the
// last dot, '?' matches one character or nothing past the half's end, '*'
// matches the rest of its half.
bool DosWildcardMatch(std::string_view pattern, std::string_view name);

// Packed DOS date and time; years clamp to 1980..2107.
uint16_t PackDosDate(int year, int month, int day);
uint16_t PackDosTime(int hour, int minute, int second);

}  // namespace zelm
