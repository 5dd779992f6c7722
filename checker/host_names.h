// Host paths as zelmcheck meets them, and their DOS spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/drive_table.h"

namespace zelm {

// `path` made absolute against `working_directory` and normalised on its
// text: empty and "." components dropped, ".." taking one away (never above
// the root).
std::string AbsoluteHostPath(std::string_view working_directory, std::string_view path);

// The DOS path of an absolute, normalised host path through the drive map
// ("/tmp/x" -> "C:\tmp\x" with C: at the root); nothing when no drive holds
// it or a component cannot be spelled in DOS form (it holds a backslash).
std::optional<std::string> DosPathOf(const DriveTable& drives,
                                     std::string_view host_path);

// True when a DOS path can stand as one word of a command tail: no blank,
// tab or other control byte.
bool IsOneTailWord(std::string_view dos_path);

// The last component of a host path.
std::string HostBaseName(std::string_view path);

}  // namespace zelm
