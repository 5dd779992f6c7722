// What a run needs from the host to hold its work directory: the directory
// with its links resolved, whether it can be written, an exclusive lock
// between runs (the nodes of one board may share a configuration), and its
// permissions.
#pragma once

#include <optional>
#include <string>

namespace zelm {

class WorkDirectoryHost {
 public:
  virtual ~WorkDirectoryHost() = default;

  // `host_path` with every link, "." and ".." resolved; nothing when it
  // does not lead to anything.
  virtual std::optional<std::string> Resolve(const std::string& host_path) const = 0;
  // Whether this process may make and remove entries in the directory.
  virtual bool IsWritable(const std::string& host_directory) const = 0;

  enum class Lock { kTaken, kBusy, kFailed };
  // The exclusive lock on the directory itself (nothing is created in it),
  // without waiting. Held until Release or the end of the process; while it
  // is held, a stop signal empties the directory (platform/stop_cleanup.h).
  virtual Lock TryLock(const std::string& host_directory) = 0;
  // The same, waiting for the run that holds it as long as the host allows
  // (ZELM_LOCK_WAIT seconds). True once taken.
  virtual bool WaitForLock(const std::string& host_directory) = 0;
  virtual void Release() = 0;

  // Mode 0700: what the archivers unpack there (set-uid files, device
  // files) is no one else's to run or open.
  virtual bool MakePrivate(const std::string& host_directory) = 0;
};

}  // namespace zelm
