// The work directory's host side on Linux: realpath, access, flock, chmod.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/work_directory_host.h"

namespace zelm {

class PosixWorkDirectoryHost : public WorkDirectoryHost {
 public:
  // WaitForLock waits up to `lock_wait` on `clock` (zero: not at all).
  PosixWorkDirectoryHost(Clock& clock, std::chrono::milliseconds lock_wait);
  ~PosixWorkDirectoryHost() override;
  PosixWorkDirectoryHost(const PosixWorkDirectoryHost&) = delete;
  PosixWorkDirectoryHost& operator=(const PosixWorkDirectoryHost&) = delete;

  std::optional<std::string> Resolve(const std::string& host_path) const override;
  bool IsWritable(const std::string& host_directory) const override;
  Lock TryLock(const std::string& host_directory) override;
  bool WaitForLock(const std::string& host_directory) override;
  void Release() override;
  bool MakePrivate(const std::string& host_directory) override;

 private:
  Lock Take(const std::string& host_directory, bool wait_for_it);

  Clock& clock_;
  std::chrono::milliseconds lock_wait_;
  int fd_ = -1;
};

}  // namespace zelm
