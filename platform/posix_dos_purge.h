// Emptying a host directory for good: what an archive left behind, whatever
// its permissions, without ever following a link out of the directory.
#pragma once

#include <string>

#include "platform/dos_error.h"

namespace zelm {

// Removes everything inside `host_directory` (the directory itself stays).
// Links are removed, never followed; directories inside are given the
// permissions needed to empty and remove them. kDosOk when nothing is left,
// else the DOS error of the first thing that could not be removed.
DosError PurgeHostDirectoryContents(const std::string& host_directory);

}  // namespace zelm
