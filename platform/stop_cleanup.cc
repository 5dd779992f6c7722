#include "platform/stop_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace zelm {
namespace {

constexpr size_t kPathRoom = 4096;

std::atomic<int> running_group{0};
std::atomic<StopHook> stop_hook{nullptr};

// Two buffers, so that a new directory can be written while the handler
// might be reading the old one; `current` says which is whole.
std::array<std::array<char, kPathRoom>, 2> directories{};
std::atomic<int> current_directory{-1};

void Pause(long nanoseconds) {
  timespec pause{0, nanoseconds};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Everything below lives on the stack of one call: a signal handler may run
// it while the program was in the middle of allocating memory.
class Emptier {
 public:
  bool Run(const char* host_directory) {
    // The directory itself is a configured path and may be reached through links.
    int fd = open(host_directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      close(fd);
      return false;
    }
    path_[0] = IdentityOf(st);
    size_t depth = 0;
    for (size_t steps = 0; steps < kMaxSteps; ++steps) {
      Pass pass = EmptyOnce(fd, depth);
      if (pass.entered >= 0) {
        close(fd);
        fd = pass.entered;
        ++depth;
        continue;
      }
      if (pass.removed)
        continue;  // read it again: a listing changed under us may skip names
      if (pass.left) {
        whole_ = false;
        if (depth > 0 && !Remember(path_[depth])) break;
      }
      if (depth == 0) {
        close(fd);
        return whole_;
      }
      // Back up through "..", and only to the directory we came from.
      int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close(fd);
      fd = parent;
      if (fd < 0 || fstat(fd, &st) != 0 || !(IdentityOf(st) == path_[depth - 1])) break;
      --depth;
    }
    if (fd >= 0) close(fd);
    return false;
  }

 private:
  static constexpr size_t kMaxDepth = 512;
  static constexpr size_t kMaxLeftovers = 64;
  static constexpr size_t kMaxSteps = size_t{1} << 22;

  struct Pass {
    int entered = -1;  // a subdirectory to empty first
    bool removed = false;
    bool left = false;  // an entry stays
  };

  bool Remember(Identity id) {
    if (leftovers_count_ == kMaxLeftovers) return false;
    leftovers_[leftovers_count_++] = id;
    return true;
  }

  bool IsLeftover(Identity id) const {
    for (size_t i = 0; i < leftovers_count_; ++i) {
      if (leftovers_[i] == id) return true;
    }
    return false;
  }

  // Removes what it can in `fd`; stops at the first subdirectory that needs
  // emptying and hands it back opened.
  Pass EmptyOnce(int fd, size_t depth) {
    Pass pass;
    if (lseek(fd, 0, SEEK_SET) != 0) {
      pass.left = true;
      return pass;
    }
    alignas(8) char buffer[2048];
    for (;;) {
      ssize_t got = getdents64(fd, buffer, sizeof buffer);
      if (got < 0) pass.left = true;
      if (got <= 0) return pass;
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(fd, name, 0) == 0 || errno == ENOENT) {
          pass.removed = true;
          continue;
        }
        if (errno == EISDIR &&
            (unlinkat(fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT)) {
          pass.removed = true;
          continue;
        }
        struct stat st {};
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            IsLeftover(IdentityOf(st)) || depth + 1 >= kMaxDepth) {
          pass.left = true;
          continue;
        }
        // An archive can carry a directory we may not read or write.
        fchmodat(fd, name, S_IRWXU, 0);
        int below = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        if (below < 0 || fstat(below, &opened) != 0 ||
            !(IdentityOf(opened) == IdentityOf(st))) {
          if (below >= 0) close(below);
          pass.left = true;
          continue;
        }
        path_[depth + 1] = IdentityOf(st);
        pass.entered = below;
        return pass;
      }
    }
  }

  std::array<Identity, kMaxDepth> path_{};
  std::array<Identity, kMaxLeftovers> leftovers_{};
  size_t leftovers_count_ = 0;
  bool whole_ = true;
};

}  // namespace

void SetRunningChildGroup(int group) { running_group.store(group); }

int RunningChildGroup() { return running_group.load(); }

bool SetDirectoryToEmptyOnStop(std::string_view host_directory) {
  if (host_directory.empty()) {
    current_directory.store(-1);
    return true;
  }
  if (host_directory.size() >= kPathRoom) return false;
  const int next = current_directory.load() == 0 ? 1 : 0;
  std::array<char, kPathRoom>& buffer = directories[static_cast<size_t>(next)];
  std::memcpy(buffer.data(), host_directory.data(), host_directory.size());
  buffer[host_directory.size()] = '\0';
  current_directory.store(next);
  return true;
}

void SetStopHook(StopHook hook) { stop_hook.store(hook); }

bool EndProcessGroup(int group) {
  if (group <= 0) return false;
  if (kill(-group, SIGKILL) != 0) return false;
  int status = 0;
  while (waitpid(group, &status, 0) < 0 && errno == EINTR) {
  }
  // What the child started dies with it; give the host a moment to make it
  // so (a killed process may linger a little as a zombie, which is harmless).
  for (int i = 0; i < 20 && kill(-group, 0) == 0; ++i) Pause(10'000'000);
  return true;
}

void RunStopCleanup() {
  EndProcessGroup(running_group.exchange(0));
  const int directory = current_directory.exchange(-1);
  if (directory >= 0)
    EmptyDirectoryNow(directories[static_cast<size_t>(directory)].data());
  StopHook hook = stop_hook.exchange(nullptr);
  if (hook != nullptr) hook();
}

bool EmptyDirectoryNow(const char* host_directory) {
  // Its state (some 10 KB) lives on the stack: nothing is allocated.
  Emptier emptier;
  return emptier.Run(host_directory);
}

}  // namespace zelm
