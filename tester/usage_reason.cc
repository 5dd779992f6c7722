#include "tester/usage_reason.h"

#include <optional>

#include "platform/dos_text.h"
#include "platform/host_dos_path.h"
#include "tester/config.h"

namespace zelm {
namespace {

std::string ErrorWords(DosError error, std::string_view config_dir) {
  switch (error) {
    case kDosFileNotFound:
      return "no such file";
    case kDosPathNotFound:
      return "no such directory";
    case kDosAccessDenied:
      return "access denied (it must be readable and writable by this user, and a "
             "plain file)";
    case kDosInvalidDrive:
      if (const int drive = DriveOfPath(config_dir)) {
        const char letter = DriveLetter(drive);
        return std::string("drive ") + letter + ": is not mapped (ZELM_DRIVE_" + letter +
               ")";
      }
      return "invalid drive";
    default:
      return "DOS error " + std::to_string(DosErrorNumber(error));
  }
}

// A configuration directory given as a host path (/srv/bbs/BBS) is read as
// a DOS path on the current drive; with C: mapped onto the board that is
// another directory. The DOS path that names it, when it differs.
std::optional<std::string> HostPathHint(const TesterState& state, DosFileSystem& fs,
                                        const DriveTable& drives) {
  const std::string& dir = state.ConfigDir;
  if (!dir.starts_with('/')) return std::nullopt;
  const std::optional<std::string> dos = DosPathOfHostPath(drives, NormalHostPath(dir));
  if (!dos) return std::nullopt;
  const std::optional<std::string> read_as = fs.HostPath(dir);
  const std::optional<std::string> meant = fs.HostPath(*dos);
  if (read_as && meant && *read_as == *meant) return std::nullopt;
  return "the configuration directory is a DOS path: the host directory " + dir + " is " +
         *dos;
}

}  // namespace

std::string ConfigurationProblem(const TesterState& state, DosFileSystem& fs,
                                 const DriveTable& drives) {
  const std::string name = JoinConfigDir(state.ConfigDir, kConfigFileName);
  FileHandle file = kInvalidHandle;
  const DosError error = fs.Open(name, OpenMode::kReadWrite, &file);
  std::string text = "cannot open the configuration " + name;
  if (const std::optional<std::string> host = fs.HostPath(name)) {
    text += " (" + *host + ")";
  }
  if (error == kDosOk) {
    // It could be opened now, not at start-up: the run is over all the same.
    IgnoreDosError(fs.Close(file));
    return text + ": it could not be opened when zelmor started";
  }
  text += ": " + ErrorWords(error, state.ConfigDir);
  if (const std::optional<std::string> hint = HostPathHint(state, fs, drives)) {
    text += "; " + *hint;
  }
  return text;
}

}  // namespace zelm
