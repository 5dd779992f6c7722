// zelmor.cfg as the editor reads and writes it.
#pragma once

#include <string_view>

#include "config/configuration.h"
#include "platform/dos_filesystem.h"

namespace zelm {

// Looked for, read and written under this name in the current directory.
// Names resolve exact spelling first, then any case, so an existing
// ZELMOR.CFG is read and replaced as the one file it is; with two spellings
// present it is the file the tester reads.
inline constexpr std::string_view kEditorConfigName = "zelmor.cfg";

// The 26 values of the file in the current directory, each at most 50
// characters (the rest of a longer line is dropped). All empty when there is
// no such plain file or it cannot be read.
Configuration LoadEditorConfiguration(DosFileSystem& fs);

// Replaces the file with the 26 values, each ended by CR LF. The old file
// stays as it was when this fails.
DosError WriteEditorConfiguration(DosFileSystem& fs, const Configuration& config);

}  // namespace zelm
