// The work directory is emptied after every upload, so it must be a
// directory of its own: judged once, before the first upload, then held for
// the run.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tester/tester_state.h"

namespace zelm {

// Exit status of a run refused because of its work directory.
inline constexpr int kExitUnsafeWorkDirectory = 3;

// Why the work directory may not be used; nothing when it may. It may not
// when it cannot be entered, is a drive's root, is or holds a directory the
// run reads or writes (download, good, bad, configuration, the report
// file's and the drop file's, each directory of PATH and of each configured
// program; links resolved), or cannot be written. Takes no lock, waits for
// nothing and changes no mode; the current directories are as they were.
// `host_work` receives the work directory's host path (links resolved).
std::optional<std::string> WorkDirectoryFault(Tester& t, std::string* host_work);

// The run's hold on its work directory: the lock between runs (waited for
// while another node's run holds it) and mode 0700. Released when it goes.
class WorkDirectoryClaim {
 public:
  // Null with `refusal` set when the directory cannot be held.
  static std::unique_ptr<WorkDirectoryClaim> Take(Tester& t, const std::string& host_work,
                                                  std::string* refusal);
  ~WorkDirectoryClaim();
  WorkDirectoryClaim(const WorkDirectoryClaim&) = delete;
  WorkDirectoryClaim& operator=(const WorkDirectoryClaim&) = delete;

 private:
  explicit WorkDirectoryClaim(WorkDirectoryHost* host) : host_(host) {}
  WorkDirectoryHost* host_;
};

// Judges the work directory, then claims it. Null (after saying why in the
// ExecutionWindow and the log) when it is refused.
std::unique_ptr<WorkDirectoryClaim> ClaimWorkDirectory(Tester& t);

}  // namespace zelm
