#include "platform/flat_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace zelm {
namespace {

// A pass that neither removed nor moved anything ends the work; this only
// bounds a tree that someone keeps filling while it is emptied.
constexpr long kMaxPasses = 1L << 20;

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls `act(name)` for every entry of the directory open at `fd`, one
// buffer at a time; `act` may remove or rename the entry. Entries changed
// meanwhile may be skipped or seen twice: the callers pass again until a
// pass finds nothing to do.
template <typename Act>
void ForEachEntry(int fd, Act act) {
  if (lseek(fd, 0, SEEK_SET) != 0) return;
  for (;;) {
    alignas(8) char buffer[2048];
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (!IsDotOrDotDot(entry->d_name)) act(entry->d_name);
    }
  }
}

// A name for a directory moved up into the top one: ".zelm-up-" and a
// number, written without the heap.
void UpName(unsigned long number, char (&name)[32]) {
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  std::memcpy(name, ".zelm-up-", 9);
  size_t at = 9;
  while (count > 0) name[at++] = digits[--count];
  name[at] = '\0';
}

class FlatRemoval {
 public:
  explicit FlatRemoval(int top) : top_(top) {}

  bool Run() {
    struct stat st {};
    if (fstat(top_, &st) != 0) return false;
    device_ = st.st_dev;
    for (long pass = 0; pass < kMaxPasses; ++pass) {
      bool seen = false;
      progress_ = false;
      ForEachEntry(top_, [&](const char* name) {
        seen = true;
        RemoveFromTop(name);
      });
      if (!seen) return true;
      if (!progress_) return false;
    }
    return false;
  }

 private:
  // Removes `name` of the top directory; a directory that is not empty is
  // emptied of its files and its subdirectories are moved up, so that the
  // next pass removes it.
  void RemoveFromTop(const char* name) {
    if (RemoveEntry(top_, name)) return;
    struct stat st {};
    if (fstatat(top_, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      return;
    // An archive can carry a directory we may neither read nor write.
    fchmodat(top_, name, S_IRWXU, 0);
    const int below = openat(top_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) return;
    struct stat opened {};
    // Only the directory just looked at, on the top's file system.
    if (fstat(below, &opened) == 0 && opened.st_dev == st.st_dev &&
        opened.st_ino == st.st_ino && opened.st_dev == device_) {
      ForEachEntry(below, [&](const char* inner) {
        if (RemoveEntry(below, inner)) return;
        MoveUp(below, inner);
      });
    }
    close(below);
    if (unlinkat(top_, name, AT_REMOVEDIR) == 0) progress_ = true;
  }

  // A file, a link or an empty directory removed.
  bool RemoveEntry(int fd, const char* name) {
    if (unlinkat(fd, name, 0) == 0 || errno == ENOENT) {
      progress_ = true;
      return true;
    }
    if ((errno == EISDIR || errno == EPERM) &&
        (unlinkat(fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT)) {
      progress_ = true;
      return true;
    }
    return false;
  }

  // Moves the directory `name` of `fd` into the top directory under a free
  // name. Moving a directory rewrites its ".." entry, which needs our write
  // permission on it.
  void MoveUp(int fd, const char* name) {
    struct stat st {};
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
    fchmodat(fd, name, S_IRWXU, 0);
    for (int tries = 0; tries < 1000; ++tries) {
      char up[32];
      UpName(next_name_++, up);
      if (renameat2(fd, name, top_, up, RENAME_NOREPLACE) == 0) {
        progress_ = true;
        return;
      }
      if (errno != EEXIST) return;
    }
  }

  const int top_;
  dev_t device_ = 0;
  unsigned long next_name_ = 0;
  bool progress_ = false;
};

}  // namespace

bool EmptyOpenDirectoryNow(int dir) { return FlatRemoval(dir).Run(); }

bool RemoveTreeNow(const char* path) {
  struct stat st {};
  if (lstat(path, &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path) == 0;
  chmod(path, S_IRWXU);
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    EmptyOpenDirectoryNow(dir);
    close(dir);
  }
  return rmdir(path) == 0;
}

}  // namespace zelm
