#include "tester/work_guard.h"

#include <optional>
#include <string>

#include "platform/dos_text.h"
#include "tester/caller_part.h"
#include "tester/display.h"
#include "tester/places.h"
#include "tester/results.h"

namespace zelm {
namespace {

// `inner` is `outer` or lies below it.
bool IsOrContains(const std::string& outer, const std::string& inner) {
  if (inner == outer) return true;
  const std::string prefix = outer == "/" ? outer : outer + "/";
  return inner.compare(0, prefix.size(), prefix) == 0;
}

// Why the work directory may not be used; nothing when it may.
std::optional<std::string> RefusalReason(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;

  // The pipeline enters WorkDir on WorkDrive; judge exactly that directory.
  if (!IsDriveNumber(s.WorkDrive) || s.WorkDir.empty() || s.WorkDir[0] != '\\') {
    return "it cannot be entered";
  }
  if (fs.SelectDrive(s.WorkDrive) != kDosOk || fs.ChangeDirectory(s.WorkDir) != kDosOk) {
    return "it cannot be entered";
  }
  std::string entered;
  if (fs.GetCurrentDirectory(0, &entered) != kDosOk) return "it cannot be entered";
  if (entered == "\\") return "it is the root of a drive";
  const std::string work_text = DriveLetterText(s.WorkDrive) + entered;
  WorkDirectoryHost* host = t.services.work_host;
  // Judged as the host directories they are: a link must not make the
  // download directory pass for a work directory of its own.
  auto resolved = [&](std::string_view dos_path) -> std::optional<std::string> {
    std::optional<std::string> path = fs.HostPath(dos_path);
    if (!path || host == nullptr) return path;
    std::optional<std::string> real = host->Resolve(*path);
    return real ? real : path;
  };
  const auto work = resolved(work_text);
  if (!work) return "it cannot be entered";

  // A relative configuration directory is taken from where the run began.
  // Failing that it is taken from inside the work directory, which refuses.
  IgnoreDosError(fs.SelectDrive(s.StartDrive));
  IgnoreDosError(fs.ChangeDirectory(s.StartDir));
  struct Guarded {
    const std::string& path;
    const char* what;
  };
  const std::string config_dir = s.ConfigDir.empty() ? std::string(".") : s.ConfigDir;
  const Guarded guarded[] = {
      {s.config.DownloadPath, "download"},
      {s.config.MovePath, "good"},
      {s.config.BadPath, "bad"},
      {config_dir, "configuration"},
  };
  for (const Guarded& g : guarded) {
    const auto other = resolved(g.path);
    if (other && IsOrContains(*work, *other)) {
      return std::string("it is or holds the ") + g.what + " directory";
    }
  }
  if (host == nullptr) return std::nullopt;
  // Every upload would otherwise fail as an archive that cannot be unpacked.
  if (!host->IsWritable(*work)) return "it cannot be written to";
  switch (host->TryLock(*work)) {
    case WorkDirectoryHost::Lock::kTaken:
      break;
    case WorkDirectoryHost::Lock::kBusy:
      // Another node's run empties it after every upload: wait for its end.
      Show(t, s.ExecutionWindow, "Waiting for the work directory ...");
      ShowLineEnd(t, s.ExecutionWindow);
      if (!host->WaitForLock(*work)) return "another run keeps it in use";
      break;
    case WorkDirectoryHost::Lock::kFailed:
      return "it cannot be locked";
  }
  // Archivers restore set-uid files and make device files there.
  if (!host->MakePrivate(*work)) {
    host->Release();
    return "it cannot be made private (mode 0700)";
  }
  return std::nullopt;
}

}  // namespace

void ReleaseWorkDirectory(Tester& t) {
  if (t.services.work_host != nullptr) t.services.work_host->Release();
}

bool CheckWorkDirectory(Tester& t) {
  std::optional<std::string> reason;
  {
    PlaceKeeper keeper(t.services.fs);
    keeper.Remember(t.state.StartDrive);
    keeper.Remember(t.state.WorkDrive);
    reason = RefusalReason(t);
  }
  if (!reason) return true;

  const std::string& work = t.state.config.WorkPath;
  Show(t, t.state.ExecutionWindow, "Work directory refused : " + work);
  ShowLineEnd(t, t.state.ExecutionWindow);
  Show(t, t.state.ExecutionWindow, "  " + *reason + "; no upload tested, none moved");
  ShowLineEnd(t, t.state.ExecutionWindow);
  {
    PlaceKeeper keeper(t.services.fs);
    keeper.Remember(t.state.StartDrive);
    AppendLogLine(t, "WORK DIRECTORY REFUSED : " + work + " (" + *reason +
                         "); no upload tested" + CallerPart(t.state));
  }
  return false;
}

}  // namespace zelm
