/*
 * Implements the host side of a work directory with realpath, faccessat, flock and fchmod. TryLock
 * and WaitForLock share Take. Take drops any held lock and polls a non-blocking flock on the
 * directory's own descriptor against the injected clock. It keeps the descriptor in fd_ only once
 * SetDirectoryToEmptyOnStop accepts the directory. Release clears that and closes fd_, and
 * MakePrivate works through fd_ while a lock is held.
 */
#include "platform/posix_work_directory_host.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/run_settings.h"
#include "platform/stop_cleanup.h"

namespace zelm {

PosixWorkDirectoryHost::PosixWorkDirectoryHost(Clock& clock,
                                               std::chrono::milliseconds lock_wait)
    : clock_(clock), lock_wait_(lock_wait) {}

PosixWorkDirectoryHost::~PosixWorkDirectoryHost() { Release(); }

std::optional<std::string> PosixWorkDirectoryHost::Resolve(
    const std::string& host_path) const {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(host_path.c_str(), nullptr),
                                                  &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool PosixWorkDirectoryHost::IsWritable(const std::string& host_directory) const {
  // AT_EACCESS checks as the effective user. X_OK is needed as well, since creating entries in a
  // directory also takes search permission.
  return faccessat(AT_FDCWD, host_directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

WorkDirectoryHost::Lock PosixWorkDirectoryHost::TryLock(
    const std::string& host_directory) {
  return Take(host_directory, false);
}

bool PosixWorkDirectoryHost::WaitForLock(const std::string& host_directory) {
  return Take(host_directory, true) == Lock::kTaken;
}

WorkDirectoryHost::Lock PosixWorkDirectoryHost::Take(const std::string& host_directory,
                                                     bool wait_for_it) {
  Release();
  // The lock sits on the directory itself: flock on a directory descriptor
  // needs no file inside, and it goes with the process, however it ends.
  int fd = open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Lock::kFailed;
  // With a 250 ms wait the sleeps are 100, 100 and 50 ms. A zero wait puts the deadline at the
  // start, so the first EWOULDBLOCK gives kBusy.
  const int64_t deadline = clock_.MonotonicMicros() + MicrosOf(lock_wait_);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    const int64_t now = clock_.MonotonicMicros();
    if (errno != EWOULDBLOCK || !wait_for_it || now >= deadline) {
      const bool busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? Lock::kBusy : Lock::kFailed;
    }
    // Looking again every 100 ms keeps a stop signal free to end the wait.
    clock_.SleepUntil(std::min(deadline, now + 100'000));
  }
  // Closing the descriptor also drops the flock, so no lock stays when this call fails.
  if (!SetDirectoryToEmptyOnStop(host_directory)) {
    close(fd);
    return Lock::kFailed;
  }
  fd_ = fd;
  return Lock::kTaken;
}

void PosixWorkDirectoryHost::Release() {
  if (fd_ < 0) return;
  SetDirectoryToEmptyOnStop("");
  close(fd_);
  fd_ = -1;
}

bool PosixWorkDirectoryHost::MakePrivate(const std::string& host_directory) {
  // Through the locked descriptor when there is one: the very directory checked.
  const int fd =
      fd_ >= 0 ? fd_ : open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The mode is read back and must be exactly 0700 across all twelve permission bits.
  const bool made =
      fchmod(fd, S_IRWXU) == 0 && fstat(fd, &st) == 0 && (st.st_mode & 07777) == S_IRWXU;
  if (fd != fd_) close(fd);
  return made;
}

}  // namespace zelm
