// Where the tester finds its files, and the configuration it reads at start-up.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_filesystem.h"
#include "tester/tester_state.h"

namespace zelm {

inline constexpr std::string_view kConfigFileName = "zelmor.cfg";
inline constexpr std::string_view kLogFileName = "zelmor.log";

// The full name of `name` in `config_dir`: "C:" gives "C:name", an empty
// directory or one ending in a separator gets the name directly, anything
// else a backslash and the name. Nothing is cut.
std::string JoinConfigDir(std::string_view config_dir, std::string_view name);

// Takes ConfigDir from argument 1, empties what start-up fills, opens
// zelmor.cfg for reading and writing and reads its 26 lines; then derives
// PortAddress, LocalMode and LogFilePath. False, with the state left empty,
// when the file cannot be opened.
bool LoadTesterConfiguration(TesterState& state, DosFileSystem& fs);

}  // namespace zelm
