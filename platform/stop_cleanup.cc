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

#include "platform/flat_removal.h"

namespace zelm {
namespace {

constexpr size_t kPathRoom = 4096;

std::atomic<int> running_group{0};
std::atomic<StopHook> stop_hook{nullptr};

// Two buffers, so that a new directory can be written while the handler
// might be reading the old one; `current` says which is whole.
std::array<std::array<char, kPathRoom>, 2> directories{};
std::atomic<int> current_directory{-1};

std::array<char, kPathRoom> tree_at_end{};
std::atomic<bool> tree_at_end_set{false};

void Pause(long nanoseconds) {
  timespec pause{0, nanoseconds};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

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

bool SetTreeToRemoveAtEnd(std::string_view host_directory) {
  tree_at_end_set.store(false);
  if (host_directory.size() >= kPathRoom) return false;
  if (host_directory.empty()) return true;
  std::memcpy(tree_at_end.data(), host_directory.data(), host_directory.size());
  tree_at_end[host_directory.size()] = '\0';
  tree_at_end_set.store(true);
  return true;
}

void RemoveTreeAtEndNow() {
  if (tree_at_end_set.exchange(false)) RemoveTreeNow(tree_at_end.data());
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
  RemoveTreeAtEndNow();
  StopHook hook = stop_hook.exchange(nullptr);
  if (hook != nullptr) hook();
}

bool EmptyDirectoryNow(const char* host_directory) {
  // The directory itself is a configured path and may be reached through links.
  const int fd = open(host_directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool emptied = EmptyOpenDirectoryNow(fd);
  close(fd);
  return emptied;
}

}  // namespace zelm
