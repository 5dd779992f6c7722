// The BBS's drop file: who the caller is.
#pragma once

#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

inline constexpr size_t kCallerLineSize = 61;
inline constexpr size_t kCallerNameSize = 28;

// What a BbsType reads, compared exactly and with case.
struct DropFileKind {
  std::string_view bbs_type;
  std::string_view name;  // looked for without regard to case
  int name_line;          // 1-based: the line that names the caller
  int surname_line;       // 0, or a line joined to it by a blank
};

// "SF" door.sys and "TRI" tribbs.sys, line 2; and the files Linux BBS
// packages write: "DOOR" DOOR.SYS line 10, "DR32" DOOR32.SYS line 6 (the
// real name), "DINF" DORINFO1.DEF lines 7 and 8. Null for any other type.
const DropFileKind* FindDropFileKind(std::string_view bbs_type);

// The drop file name of a BbsType, "" for none.
std::string_view DropFileName(std::string_view bbs_type);

// The characters before the first blank, at most 28.
std::string CallerNameFromLine(std::string_view caller_line);

// Looks for the drop file in ConfigDir (or at DropFileHostPath when set),
// says in the ExecutionWindow whether it was found, and takes CallerLine
// (the line that names the caller, as read) and CallerName from it. The
// ExecutionWindow is current afterwards.
void ReadDropFile(Tester& t);

}  // namespace zelm
