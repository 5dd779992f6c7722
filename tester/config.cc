#include "tester/config.h"

namespace zelm {

std::string JoinConfigDir(std::string_view config_dir, std::string_view name) {
  std::string joined(config_dir);
  // DOS knew only the backslash here; on the host a slash separates as well,
  // so "C:/BBS/" must not become "C:/BBS/\zelmor.cfg".
  bool ends_in_separator =
      joined.empty() || joined.back() == '\\' || joined.back() == '/';
  if (joined.size() != 2 && !ends_in_separator) joined += '\\';
  joined += name;
  return joined;
}

bool LoadTesterConfiguration(TesterState& state, DosFileSystem& fs) {
  state.ConfigDir = state.arguments.empty() ? std::string() : state.arguments.front();
  state.UserInfoFound = false;
  state.CallerLine.clear();
  state.CallerName.clear();
  state.config = Configuration{};

  FileHandle file = kInvalidHandle;
  // Read and write access, though the file is only read: a configuration
  // that cannot be opened so gives the usage stop.
  if (fs.Open(JoinConfigDir(state.ConfigDir, kConfigFileName), OpenMode::kReadWrite,
              &file) != kDosOk) {
    return false;
  }
  state.config = ReadConfiguration(fs, file);
  IgnoreDosError(fs.Close(file));  // only read from

  state.PortAddress = PortAddressFromBasePort(state.config.BasePort);
  state.LocalMode = state.PortAddress == 0;
  state.LogFilePath = JoinConfigDir(state.ConfigDir, kLogFileName);
  return true;
}

}  // namespace zelm
