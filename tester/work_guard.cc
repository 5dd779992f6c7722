#include "tester/work_guard.h"

#include <optional>
#include <string>
#include <vector>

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

// The directory part of a DOS path naming a file ("C:\BBS\REPORT.TXT" ->
// "C:\BBS"); empty for a bare name.
std::string DirectoryPart(const std::string& dos_path) {
  const size_t separator = dos_path.find_last_of("\\/");
  if (separator == std::string::npos) return "";
  if (separator == 0 || (separator == 2 && dos_path[1] == ':')) {
    return dos_path.substr(0, separator + 1);
  }
  return dos_path.substr(0, separator);
}

struct Guarded {
  std::string dos_path;  // empty when known by its host path only
  std::string host_path;
  std::string what;
};

// Every directory the run reads or writes besides the work directory.
std::vector<Guarded> GuardedDirectories(const TesterState& s) {
  const Configuration& c = s.config;
  const std::string config_dir = s.ConfigDir.empty() ? std::string(".") : s.ConfigDir;
  std::vector<Guarded> guarded = {
      {c.DownloadPath, "", "the download directory"},
      {c.MovePath, "", "the good directory"},
      {c.BadPath, "", "the bad directory"},
      {config_dir, "", "the configuration directory"},
  };
  if (c.ReportFile != "NONE") {
    const std::string report_dir = DirectoryPart(c.ReportFile);
    if (!report_dir.empty())
      guarded.push_back({report_dir, "", "the report file's directory"});
  }
  if (!s.DropFileHostPath.empty()) {
    const size_t slash = s.DropFileHostPath.rfind('/');
    if (slash != std::string::npos) {
      guarded.push_back({"", slash == 0 ? "/" : s.DropFileHostPath.substr(0, slash),
                         "the drop file's directory"});
    }
  }
  size_t start = 0;
  while (start < s.DosPath.size()) {
    size_t end = s.DosPath.find(';', start);
    if (end == std::string::npos) end = s.DosPath.size();
    const std::string element = s.DosPath.substr(start, end - start);
    if (!element.empty()) guarded.push_back({element, "", "a directory of PATH"});
    start = end + 1;
  }
  std::vector<std::string> programs(c.ArchiverProgram.begin(), c.ArchiverProgram.end());
  programs.push_back(c.ScannerProgram);
  programs.push_back(c.MoveProgram);
  for (const std::string& program : programs) {
    const std::string directory = DirectoryPart(program);
    if (!directory.empty()) guarded.push_back({directory, "", "a program's directory"});
  }
  return guarded;
}

std::optional<std::string> Fault(Tester& t, std::string* host_work) {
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
  const WorkDirectoryHost* host = t.services.work_host;
  // Judged as the host directories they are: a link must not make the
  // download directory pass for a work directory of its own.
  auto resolved_host = [&](const std::string& path) -> std::string {
    if (host == nullptr) return path;
    std::optional<std::string> real = host->Resolve(path);
    return real ? *real : path;
  };
  auto resolved = [&](std::string_view dos_path) -> std::optional<std::string> {
    std::optional<std::string> path = fs.HostPath(dos_path);
    if (!path) return path;
    return resolved_host(*path);
  };
  const auto work = resolved(work_text);
  if (!work) return "it cannot be entered";
  *host_work = *work;

  // A relative configuration directory is taken from where the run began.
  // Failing that it is taken from inside the work directory, which refuses.
  IgnoreDosError(fs.SelectDrive(s.StartDrive));
  IgnoreDosError(fs.ChangeDirectory(s.StartDir));
  for (const Guarded& g : GuardedDirectories(s)) {
    const auto other = g.dos_path.empty()
                           ? std::optional<std::string>(resolved_host(g.host_path))
                           : resolved(g.dos_path);
    if (other && IsOrContains(*work, *other)) return "it is or holds " + g.what;
  }
  // Every upload would otherwise fail as an archive that cannot be unpacked.
  if (host != nullptr && !host->IsWritable(*work)) return "it cannot be written to";
  return std::nullopt;
}

void SayRefused(Tester& t, const std::string& reason) {
  const std::string& work = t.state.config.WorkPath;
  Show(t, t.state.ExecutionWindow, "Work directory refused : " + work);
  ShowLineEnd(t, t.state.ExecutionWindow);
  Show(t, t.state.ExecutionWindow, "  " + reason + "; no upload tested, none moved");
  ShowLineEnd(t, t.state.ExecutionWindow);
  PlaceKeeper keeper(t.services.fs);
  keeper.Remember(t.state.StartDrive);
  AppendLogLine(t, "WORK DIRECTORY REFUSED : " + work + " (" + reason +
                       "); no upload tested" + CallerPart(t.state));
}

}  // namespace

std::optional<std::string> WorkDirectoryFault(Tester& t, std::string* host_work) {
  PlaceKeeper keeper(t.services.fs);
  keeper.Remember(t.state.StartDrive);
  keeper.Remember(t.state.WorkDrive);
  return Fault(t, host_work);
}

std::unique_ptr<WorkDirectoryClaim> WorkDirectoryClaim::Take(Tester& t,
                                                             const std::string& host_work,
                                                             std::string* refusal) {
  WorkDirectoryHost* host = t.services.work_host;
  if (host == nullptr)
    return std::unique_ptr<WorkDirectoryClaim>(new WorkDirectoryClaim(host));
  switch (host->TryLock(host_work)) {
    case WorkDirectoryHost::Lock::kTaken:
      break;
    case WorkDirectoryHost::Lock::kBusy:
      // Another node's run empties it after every upload: wait for its end.
      Show(t, t.state.ExecutionWindow, "Waiting for the work directory ...");
      ShowLineEnd(t, t.state.ExecutionWindow);
      if (!host->WaitForLock(host_work)) {
        *refusal = "another run keeps it in use";
        return nullptr;
      }
      break;
    case WorkDirectoryHost::Lock::kFailed:
      *refusal = "it cannot be locked";
      return nullptr;
  }
  // Archivers restore set-uid files and make device files there.
  if (!host->MakePrivate(host_work)) {
    host->Release();
    *refusal = "it cannot be made private (mode 0700)";
    return nullptr;
  }
  return std::unique_ptr<WorkDirectoryClaim>(new WorkDirectoryClaim(host));
}

WorkDirectoryClaim::~WorkDirectoryClaim() {
  if (host_ != nullptr) host_->Release();
}

std::unique_ptr<WorkDirectoryClaim> ClaimWorkDirectory(Tester& t) {
  std::string host_work;
  std::optional<std::string> fault = WorkDirectoryFault(t, &host_work);
  std::unique_ptr<WorkDirectoryClaim> claim;
  if (!fault) {
    std::string refusal;
    claim = WorkDirectoryClaim::Take(t, host_work, &refusal);
    if (!claim) fault = refusal;
  }
  if (fault) SayRefused(t, *fault);
  return claim;
}

}  // namespace zelm
