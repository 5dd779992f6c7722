// The work directory: scanned directory by directory and emptied on the way,
// then cleared of what is left.
#pragma once

#include <cstddef>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// The longest DOS path of a directory the walk enters: far beyond DOS's
// own 64 characters, and short enough that the board's host path in front
// of it stays within what the host lets a program have as its directory.
inline constexpr size_t kLongestWalkedPath = 2048;

// Runs the scanner in the work directory and in each directory below it,
// erasing as it goes; sets ScannerFailed, and WalkTooDeep when a directory
// lay deeper than kLongestWalkedPath. StartDrive and StartDir are current
// afterwards.
void ScanWorkTree(Tester& t, std::string_view program, std::string_view arguments);
// One directory of the walk, `name` relative to the current directory. False
// when the walk could not get back to where it began: the caller must not go
// on in whatever directory is current.
[[nodiscard]] bool VisitDirectory(Tester& t, std::string_view program,
                                  std::string_view arguments, std::string_view name);
// Erases the plain files at the top of the work directory.
void ClearWorkDirectory(Tester& t);

// Removes at host level whatever the walk and the clearing left in the work
// directory, links removed and never followed. True when the work directory
// is empty afterwards.
bool PurgeWorkDirectory(Tester& t);

// The work directory holds nothing at all: no file, no directory, no name
// a DOS search would miss.
bool WorkDirectoryIsEmpty(Tester& t);

}  // namespace zelm
