/*
 * Implements the pure DOS path rules declared in the header: parsing path text into a drive, an
 * absolute flag and components, resolving those components against a current directory, joining
 * components back into backslashed directory text, matching wildcards in two halves, and packing
 * dates and times into 16-bit DOS words. Each function works on its arguments alone. ParseDosPath
 * feeds ResolveBelowCurrent, and ResolveComponents flattens that result into one component list.
 */
#include "platform/dos_path.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "platform/dos_text.h"

namespace zelm {
namespace {

// Both slashes split components, so "d:/bbs/up" and "D:\BBS\UP" parse alike.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// One half (base or extension) of a DOS wildcard match.
bool MatchHalf(std::string_view pattern, std::string_view name) {
  // at indexes the name, and the half matches only if the pattern uses up the name exactly. For
  // "FILE?" against "file", the four letters bring at to 4, '?' finds the name ended and leaves at
  // there, and at then equals the size 4.
  size_t at = 0;
  for (char p : pattern) {
    if (p == '*') return true;  // the rest of the half, whatever follows '*'
    if (p == '?') {
      if (at < name.size()) ++at;  // past the half's end '?' matches nothing
      continue;
    }
    if (at >= name.size() || AsciiUpper(name[at]) != AsciiUpper(p)) return false;
    ++at;
  }
  return at == name.size();
}

struct Halves {
  std::string_view base;
  std::string_view extension;
};

// With no dot the whole text is the base and the extension is empty. ".profile" splits into an
// empty base and "profile", and "file." splits into "file" and an empty extension.
Halves SplitAtLastDot(std::string_view text) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace

DosPath ParseDosPath(std::string_view text) {
  DosPath path;
  path.drive = DriveOfPath(text);
  // DriveOfPath is nonzero only when the second character is ':', so exactly the "X:" prefix is
  // dropped.
  if (path.drive != 0) text.remove_prefix(2);
  path.absolute = !text.empty() && IsSeparator(text.front());
  size_t start = 0;
  // Using <= lets the last component, which has no separator after it, be taken; for empty text
  // the single pass finds nothing.
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    // Empty components ("\\", a trailing separator) name nothing.
    if (end > start) path.components.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

std::vector<std::string> ResolveComponents(const std::vector<std::string>& current,
                                           const DosPath& path) {
  PathBelowCurrent below = ResolveBelowCurrent(current, path);
  std::vector<std::string> result(
      current.begin(), current.begin() + static_cast<std::ptrdiff_t>(below.kept));
  result.insert(result.end(), std::make_move_iterator(below.rest.begin()),
                std::make_move_iterator(below.rest.end()));
  return result;
}

PathBelowCurrent ResolveBelowCurrent(const std::vector<std::string>& current,
                                     const DosPath& path) {
  PathBelowCurrent below;
  // A relative path starts from all of current; rest holds the components below the kept prefix.
  below.kept = path.absolute ? 0 : current.size();
  for (const std::string& component : path.components) {
    if (component == ".") continue;
    if (component == "..") {
      // ".." at the root stays there.
      if (!below.rest.empty()) {
        below.rest.pop_back();
      } else if (below.kept > 0) {
        // A ".." with nothing left in rest climbs out of current by shrinking kept.
        --below.kept;
      }
      continue;
    }
    below.rest.push_back(component);
  }
  // Components in rest that name again what current holds at that depth are folded back into kept.
  // For current {BBS, UP} and "..\UP\X", the ".." leaves kept 1 and rest {UP, X}; UP equals
  // current[1], so kept becomes 2 and rest {X}.
  size_t again = 0;
  while (below.kept + again < current.size() && again < below.rest.size() &&
         below.rest[again] == current[below.kept + again]) {
    ++again;
  }
  below.kept += again;
  below.rest.erase(below.rest.begin(),
                   below.rest.begin() + static_cast<std::ptrdiff_t>(again));
  return below;
}

bool IsDosSpellable(std::string_view name) {
  return std::none_of(name.begin(), name.end(), IsSeparator);
}

std::string DosDirectoryText(const std::vector<std::string>& components) {
  // The root has no components but still prints as one backslash.
  if (components.empty()) return "\\";
  std::string text;
  for (const std::string& component : components) {
    text += '\\';
    text += component;
  }
  return text;
}

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  Halves p = SplitAtLastDot(pattern);
  Halves n = SplitAtLastDot(name);
  return MatchHalf(p.base, n.base) && MatchHalf(p.extension, n.extension);
}

uint16_t PackDosDate(int year, int month, int day) {
  // Only the year is clamped, to the 7-bit offset range 0..127 from 1980; month and day are just
  // masked to 4 and 5 bits.
  year = std::clamp(year, 1980, 2107);
  return static_cast<uint16_t>(((year - 1980) << 9) | ((month & 0x0F) << 5) |
                               (day & 0x1F));
}

uint16_t PackDosTime(int hour, int minute, int second) {
  // Seconds are stored in two-second units in 5 bits, so 59 packs as 29; hours take bits 11-15 and
  // minutes bits 5-10.
  return static_cast<uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) |
                               ((second / 2) & 0x1F));
}

}  // namespace zelm
