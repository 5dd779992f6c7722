/*
 * Implements ASCII-only case folding and comparison, the mapping between drive letters and drive
 * numbers 1..26, the three-character upload suffix, and the trailing trimming that DOS applies to
 * names it opens.
 */
#include "platform/dos_text.h"

namespace zelm {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool IsDriveNumber(int drive) { return drive >= 1 && drive <= kDriveCount; }

int DriveFromLetter(char letter) {
  // 'c' and 'C' both give 'C' - 'A' + 1 = 3.
  return IsAsciiLetter(letter) ? AsciiUpper(letter) - 'A' + 1 : 0;
}

int DriveOfPath(std::string_view path) {
  // A drive needs ':' as the second character; "CC:\" and "C" give 0.
  if (path.size() < 2 || path[1] != ':') return 0;
  return DriveFromLetter(path[0]);
}

char DriveLetter(int drive) { return static_cast<char>('A' + drive - 1); }

std::string DriveLetterText(int drive) { return {DriveLetter(drive), ':'}; }

std::string UploadSuffix(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A name without a dot gives its first three characters, so "README" gives "REA"; substr caps
  // the length at what the name holds.
  if (dot == std::string_view::npos) return std::string(name.substr(0, 3));
  return std::string(name.substr(dot + 1, 3));
}

std::string_view DosOpenName(std::string_view name) {
  // Trimming and dropping one colon repeat until neither applies. "con :" loses the colon, then
  // the blank, giving "con"; "COM1::" needs two passes for its colons.
  for (;;) {
    const size_t end = name.find_last_not_of(" .");
    // When only blanks and dots remain, the name becomes empty.
    name = end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1);
    if (!name.ends_with(':')) return name;
    name.remove_suffix(1);
  }
}

}  // namespace zelm
