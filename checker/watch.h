// zelmcheck --watch: checks every file that arrives in the upload
// directories once, moves a rejected one into the bad directory, and says
// so in one line per file. Uploads that come without a hook (Synchronet's
// FTP uploads, ENiGMA½'s) are caught this way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_run.h"
#include "platform/file_watch.h"
#include "platform/host_files.h"

namespace zelm {

struct WatchSettings {
  std::vector<std::string> dirs;
  std::string bad_dir;
  std::string state_path;  // the stamp of what was seen
  bool json = false;
};

// What a restart looks at again before the stamp: a file may have been
// written (its change time set) a moment before its writer closed it.
inline constexpr int64_t kStampMarginNs = int64_t{60} * 1'000'000'000;

// How long a file whose check could not run at all waits for another try.
inline constexpr int kRetryMs = 30'000;

// The state file when --state is not given: in the bad directory, which is
// never watched.
std::string DefaultStatePath(const std::string& bad_dir);

// Checks one upload where it lies, moving nothing.
using CheckOneUpload = std::function<CheckRun(const std::string& file)>;

struct WatchOutput {
  std::function<void(std::string_view)> line;      // standard output
  std::function<void(std::string_view)> sentence;  // standard error
};

// Runs until a stop (status 0) or until the watch itself fails (status 2).
// At its start it checks what changed since the stamp in the state file
// (everything, when there is none).
int WatchUploads(const WatchSettings& settings, FileWatch& watch, HostFiles& files,
                 const CheckOneUpload& check, const WatchOutput& output);

}  // namespace zelm
