#include "platform/output_handles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zelm {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

void ForceOnto(int from, int to) {
  while (::dup2(from, to) < 0 && errno == EINTR) {
  }
}

// Saves `fd` and points it at `null_fd`. Gives the saved copy, or -1 when
// there is nothing to put back: a handle that was closed gets /dev/null for
// good (a closed 1 or 2 would become a child's first file); a handle that
// could not be copied stays as it is, shown rather than lost.
int HideOne(int fd, int null_fd) {
  if (!IsOpen(fd)) {
    if (null_fd >= 0) ForceOnto(null_fd, fd);
    return -1;
  }
  int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return -1;
  if (null_fd >= 0) ForceOnto(null_fd, fd);
  return saved;
}

void RestoreOne(int* saved, int fd) {
  if (*saved < 0) return;
  ForceOnto(*saved, fd);
  ::close(*saved);
  *saved = -1;
}

}  // namespace

void PosixOutputHandles::Hide() {
  if (hidden_) return;
  hidden_ = true;
  // What the program wrote before belongs on the real output.
  std::fflush(nullptr);
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Kept above the standard handles, so that it never is one of them.
  if (null_fd >= 0 && null_fd < 3) {
    int high = ::fcntl(null_fd, F_DUPFD_CLOEXEC, 3);
    ::close(null_fd);
    null_fd = high;
  }
  saved_out_ = HideOne(1, null_fd);
  saved_err_ = HideOne(2, null_fd);
  if (null_fd >= 0) ::close(null_fd);
}

void PosixOutputHandles::Restore() {
  if (!hidden_) return;
  hidden_ = false;
  // Whatever the program wrote meanwhile was meant for nobody.
  std::fflush(nullptr);
  RestoreOne(&saved_out_, 1);
  RestoreOne(&saved_err_, 2);
}

}  // namespace zelm
