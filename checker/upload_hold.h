// What zelmcheck does so that a run ended at any moment (SIGKILL included)
// never leaves an upload looking passed, nor half a file behind: with
// --bad-dir the upload leaves its name at once; copies are made under
// temporary names; and a passed upload is moved only if it is still the
// very file that was tested.
#pragma once

#include <string>
#include <vector>

#include "platform/host_files.h"

namespace zelm {

// The reason given for an upload that changed while it was tested.
inline constexpr std::string_view kReasonChanged = "changed";

// Sets `file` aside in its own directory (an atomic rename: the name is
// gone at once), then moves it into `bad_dir` under its own name; across
// file systems the copy has a temporary name until it is whole. When the
// move fails, the file gets its name back. `held_at` receives where it is.
bool HoldInBadDirectory(HostFiles& files, const std::string& file,
                        const std::string& bad_dir, std::string* held_at,
                        std::string* error);

// Before a run: the partial copies that runs since killed left in
// `directories` are removed; uploads they had set aside in them go to
// `bad_dir` (when given) under their own names, as the killed run meant.
void FinishKilledRuns(HostFiles& files, const std::vector<std::string>& directories,
                      const std::string& bad_dir);

// The directory of each file, each once.
std::vector<std::string> DirectoriesOf(const std::vector<std::string>& files);

// Whether `path` is still the file whose facts were `tested` (same file
// system, inode, size and modification time).
bool StillTheFileTested(HostFiles& files, const std::string& path,
                        const HostFileFacts& tested);

}  // namespace zelm
