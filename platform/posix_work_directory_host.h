// The work directory's host side on Linux: realpath, access, flock, chmod.
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/work_directory_host.h"

namespace zelm {

// Seconds a run waits for another run's work directory when ZELM_LOCK_WAIT
// does not say otherwise.
inline constexpr int kDefaultLockWait = 600;

class PosixWorkDirectoryHost : public WorkDirectoryHost {
 public:
  // ZELM_LOCK_WAIT (seconds; missing or not a number: the default) is read here.
  explicit PosixWorkDirectoryHost(const Environment& environment);
  ~PosixWorkDirectoryHost() override;
  PosixWorkDirectoryHost(const PosixWorkDirectoryHost&) = delete;
  PosixWorkDirectoryHost& operator=(const PosixWorkDirectoryHost&) = delete;

  std::optional<std::string> Resolve(const std::string& host_path) const override;
  bool IsWritable(const std::string& host_directory) const override;
  Lock TryLock(const std::string& host_directory) override;
  bool WaitForLock(const std::string& host_directory) override;
  void Release() override;
  bool MakePrivate(const std::string& host_directory) override;

  int LockWait() const { return lock_wait_; }

 private:
  Lock Take(const std::string& host_directory, bool wait_for_it);

  int lock_wait_;
  int fd_ = -1;
};

}  // namespace zelm
