#include "checker/upload_hold.h"

#include <algorithm>

namespace zelm {
namespace {

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool HoldInBadDirectory(HostFiles& files, const std::string& file,
                        const std::string& bad_dir, std::string* held_at,
                        std::string* error) {
  std::string aside;
  if (!files.SetAside(file, &aside, error)) return false;
  if (files.MoveIntoAs(aside, bad_dir, BaseNameOf(file), held_at, error)) return true;
  std::string ignored;
  // The name comes back when nothing took it meanwhile; else the file stays
  // aside, which a BBS reads as a rejection, and the next run finishes it.
  if (!files.MoveTo(aside, file, &ignored)) *held_at = aside;
  return false;
}

void FinishKilledRuns(HostFiles& files, const std::vector<std::string>& directories,
                      const std::string& bad_dir) {
  for (const std::string& dir : directories) {
    for (const SetAsideFile& aside : files.CleanStaleTemporaries(dir)) {
      if (bad_dir.empty()) continue;
      std::string moved_to, error;
      // A failure leaves it aside, nameless to the BBS, for a later run.
      files.MoveIntoAs(aside.path, bad_dir, aside.original_name, &moved_to, &error);
    }
  }
}

std::vector<std::string> DirectoriesOf(const std::vector<std::string>& files) {
  std::vector<std::string> directories;
  for (const std::string& file : files) {
    const size_t slash = file.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
    if (dir.empty()) dir = "/";
    if (std::find(directories.begin(), directories.end(), dir) == directories.end())
      directories.push_back(std::move(dir));
  }
  return directories;
}

bool StillTheFileTested(HostFiles& files, const std::string& path,
                        const HostFileFacts& tested) {
  return tested.kind == HostFileKind::kRegular && SameFile(files.Look(path), tested);
}

}  // namespace zelm
