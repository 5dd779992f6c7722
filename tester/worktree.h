// The work directory: scanned directory by directory and emptied on the way,
// then cleared of what is left.
#pragma once

#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// Runs the scanner in the work directory and in each directory below it,
// erasing as it goes; sets ScannerFailed. StartDrive and StartDir are current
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
