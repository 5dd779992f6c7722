#include "platform/caller_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace zelm {
namespace {

// A copy of `fd` above the standard handles, kept from children.
int CopyAbove2(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

}  // namespace

std::optional<int> ParseFdTarget(std::string_view target) {
  if (target.substr(0, kFdPrefix.size()) != kFdPrefix) return std::nullopt;
  std::string_view digits = target.substr(kFdPrefix.size());
  int fd = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      fd < 0) {
    return std::nullopt;
  }
  return fd;
}

// The descriptor the BBS handed over, made ours. O_NONBLOCK on the BBS's
// own descriptor would reach everyone who shares it (the BBS, the
// archivers reading standard input), so a terminal or a pipe is opened
// anew, which gives a mode of our own. Never the master of a pseudo
// terminal: opening that anew makes a new terminal.
OwnDescriptor TakeDescriptor(int fd) {
  OwnDescriptor own;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return own;
  if (S_ISSOCK(st.st_mode)) {
    own.fd = CopyAbove2(fd);
    own.nonblocking = own.socket = true;
    return own;
  }
  const bool pty_master =
      S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2;
  if ((S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) && !pty_master) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    int reopened;
    do {
      reopened = ::open(link.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (reopened < 0 && errno == EINTR);
    if (reopened >= 0) {
      own.fd = reopened >= 3 ? reopened : CopyAbove2(reopened);
      if (reopened < 3) ::close(reopened);
      own.nonblocking = own.fd >= 0;
      return own;
    }
  }
  own.fd = CopyAbove2(fd);
  own.nonblocking = S_ISREG(st.st_mode);
  return own;
}

void KeepStandardHandlesOffTheCallersLine() {
  struct stat out {
  }, err{};
  if (::fstat(1, &out) != 0) return;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  if (::fstat(2, &err) == 0 && err.st_dev == out.st_dev && err.st_ino == out.st_ino) {
    ::dup2(null, 2);
  }
  ::dup2(null, 1);
  ::close(null);
}

}  // namespace zelm
