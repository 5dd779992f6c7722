#include "platform/posix_dos_purge.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix_dos_host.h"

namespace zelm {
namespace {

// One directory on the way down. Only the deepest one is held open; the walk
// climbs back through ".." and checks it arrives where it came from, so an
// archive's deep nesting cannot run the process out of descriptors.
struct Level {
  std::string name;  // in its parent
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> subdirectories;
  size_t next = 0;
};

class Purge {
 public:
  DosError first_error() const { return first_error_; }

  void Note(DosError error) {
    if (first_error_ == kDosOk) first_error_ = error;
  }

  // Removes every non-directory of `fd` and lists its subdirectories.
  bool Scan(int fd, Level* level) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return NoteErrno();
    level->device = st.st_dev;
    level->inode = st.st_ino;
    int listing_fd = dup(fd);
    if (listing_fd < 0) return NoteErrno();
    DIR* listing = fdopendir(listing_fd);
    if (listing == nullptr) {
      close(listing_fd);
      return NoteErrno();
    }
    // Names first, removals after: the listing is not disturbed while read.
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(listing);
    for (const std::string& name : names) {
      if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) NoteErrno();
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        level->subdirectories.push_back(name);
      } else if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
        NoteErrno();
      }
    }
    return true;
  }

 private:
  bool NoteErrno() {
    Note(DosErrorFromErrno(errno));
    return false;
  }

  DosError first_error_ = kDosOk;
};

// Opens the subdirectory `name` of `parent` (never through a link) and makes
// it readable, writable and searchable for us.
int OpenSubdirectory(int parent, const std::string& name) {
  constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(parent, name.c_str(), kDirectoryFlags);
  if (fd < 0) {
    if (errno != EACCES) return -1;
    // No read permission: change it on the object itself, reached through an
    // O_PATH descriptor, so a link swapped in meanwhile is never followed.
    int path_fd =
        openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (path_fd < 0) return -1;
    std::string proc_path = "/proc/self/fd/" + std::to_string(path_fd);
    if (chmod(proc_path.c_str(), S_IRWXU) == 0) {
      fd = open(proc_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    int saved = errno;
    close(path_fd);
    errno = saved;
    if (fd < 0) return -1;
  }
  fchmod(fd, S_IRWXU);  // a failure shows up as a failed removal below
  return fd;
}

}  // namespace

DosError PurgeHostDirectoryContents(const std::string& host_directory) {
  // The directory itself is a configured path and may be reached through links.
  int fd = open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, false);
  Purge purge;
  std::vector<Level> levels(1);
  if (!purge.Scan(fd, &levels.back())) {
    close(fd);
    return purge.first_error();
  }
  for (;;) {
    Level& level = levels.back();
    if (level.next < level.subdirectories.size()) {
      std::string name = level.subdirectories[level.next++];
      int child = OpenSubdirectory(fd, name);
      if (child < 0) {
        if (errno != ENOENT) purge.Note(DosErrorFromErrno(errno));
        continue;
      }
      Level below;
      below.name = name;
      if (!purge.Scan(child, &below)) {
        close(child);
        continue;
      }
      levels.push_back(std::move(below));
      close(fd);
      fd = child;
      continue;
    }
    if (levels.size() == 1) break;
    Level done = std::move(levels.back());
    levels.pop_back();
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    struct stat st {};
    if (parent < 0 || fstat(parent, &st) != 0 || st.st_dev != levels.back().device ||
        st.st_ino != levels.back().inode) {
      // The tree was moved under us: stop rather than touch anything else.
      if (parent >= 0) close(parent);
      purge.Note(kDosAccessDenied);
      return purge.first_error();
    }
    fd = parent;
    if (unlinkat(fd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      purge.Note(DosErrorFromErrno(errno));
    }
  }
  close(fd);
  return purge.first_error();
}

}  // namespace zelm
