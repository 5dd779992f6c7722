// The text rules of DOS that every program shares: letter case (ASCII only,
// as DOS compared names; code page 437 letters keep their case) and drive
// letters. Pure functions, each with its table test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelm {

// The name DOS opens for `name`: it drops trailing blanks and dots, and a
// trailing colon only says that the name is a device's ("CON:", "COM1 :"),
// so "con ", "aux:", "NUL." and "nul.txt " all open the device. Applied
// until nothing more drops.
std::string_view DosOpenName(std::string_view name);

// Drives A: to Z:, numbered 1 to 26.
inline constexpr int kDriveCount = 26;
// Entries of a table indexed by drive number; entry 0 stays unused.
inline constexpr size_t kDriveTableSize = kDriveCount + 1;

bool IsAsciiLetter(char c);
char AsciiUpper(char c);
char AsciiLower(char c);
std::string AsciiUpperCase(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// 1 to kDriveCount.
bool IsDriveNumber(int drive);
// 'A' or 'a' -> 1 ... 'Z' or 'z' -> 26; 0 for any other character.
int DriveFromLetter(char letter);
// The drive named by a leading "X:" in `path`, or 0 when there is none.
int DriveOfPath(std::string_view path);
// 3 -> 'C' and "C:". `drive` must be a drive number.
char DriveLetter(int drive);
std::string DriveLetterText(int drive);

// A file name's suffix as DOS knows it: the characters after the last dot,
// at most three; for a name without a dot its first three characters.
std::string UploadSuffix(std::string_view name);

}  // namespace zelm
