// The DOS spelling of a host path, through the drive map.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/drive_table.h"

namespace zelm {

// The DOS path of an absolute, normalised host path ("/tmp/x" -> "C:\tmp\x"
// with C: at the root); nothing when no drive holds it or a component cannot
// be spelled in DOS form (it holds a backslash).
std::optional<std::string> DosPathOfHostPath(const DriveTable& drives,
                                             std::string_view host_path);

}  // namespace zelm
