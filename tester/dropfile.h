// The BBS's drop file: who the caller is.
#pragma once

#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

inline constexpr size_t kCallerLineSize = 61;
inline constexpr size_t kCallerNameSize = 28;

// "door.sys" for "SF", "tribbs.sys" for "TRI" (exact, with case), else "".
std::string_view DropFileName(std::string_view bbs_type);

// The characters before the first blank, at most 28.
std::string CallerNameFromLine(std::string_view caller_line);

// Looks for the drop file in ConfigDir only, says in the ExecutionWindow
// whether it was found, and takes CallerLine (its second line) and
// CallerName from it. The ExecutionWindow is current afterwards.
void ReadDropFile(Tester& t);

}  // namespace zelm
