// What the editor says on the plain screen once the windows are gone.
#pragma once

#include <string>
#include <string_view>

#include "editor/editor_state.h"

namespace zelm {

// A line break on the plain screen.
inline constexpr std::string_view kConsoleLineBreak = "\r\n";

// The warning about a program name not found along the PATH: the name padded
// with blanks to 14 characters (none when longer), then the text.
std::string PathWarning(std::string_view name);

// A warning when the file could not be written (`write_error` not kDosOk),
// the warnings about the scanner and about the move and archiver programs,
// and the closing words.
void WriteClosingChecks(Editor& e, DosError write_error);

}  // namespace zelm
