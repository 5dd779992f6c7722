#include "platform/posix_work_directory_host.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/stop_cleanup.h"

namespace zelm {
namespace {

int LockWaitFrom(const Environment& environment) {
  std::optional<std::string> text = environment.Get("ZELM_LOCK_WAIT");
  if (!text || text->empty() || text->size() > 9 ||
      text->find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultLockWait;
  }
  return std::stoi(*text);
}

int64_t NowMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

PosixWorkDirectoryHost::PosixWorkDirectoryHost(const Environment& environment)
    : lock_wait_(LockWaitFrom(environment)) {}

PosixWorkDirectoryHost::~PosixWorkDirectoryHost() { Release(); }

std::optional<std::string> PosixWorkDirectoryHost::Resolve(
    const std::string& host_path) const {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(host_path.c_str(), nullptr),
                                                  &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool PosixWorkDirectoryHost::IsWritable(const std::string& host_directory) const {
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
  const int64_t deadline = NowMillis() + int64_t{lock_wait_} * 1000;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || !wait_for_it || NowMillis() >= deadline) {
      const bool busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? Lock::kBusy : Lock::kFailed;
    }
    // Looking again every 100 ms keeps a stop signal free to end the wait.
    timespec pause{0, 100'000'000};
    nanosleep(&pause, nullptr);
  }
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
  const bool made =
      fchmod(fd, S_IRWXU) == 0 && fstat(fd, &st) == 0 && (st.st_mode & 07777) == S_IRWXU;
  if (fd != fd_) close(fd);
  return made;
}

}  // namespace zelm
