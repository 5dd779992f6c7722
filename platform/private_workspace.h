// A directory of one run's own (mode 0700, made with mkdtemp), removed when
// the run ends: normally, through ExitProgram, or on SIGINT, SIGTERM or
// SIGHUP. Several runs can then work side by side without any lock. On a
// signal the stop clean-up (platform/stop_cleanup.h: the running child's
// process group killed) runs first, and the program then exits with
// kStoppedExitStatus: never by the signal itself, since a BBS that reads
// only WEXITSTATUS (Synchronet) takes a process ended by a signal for 0.
#pragma once

#include <memory>
#include <string>

namespace zelm {

// The exit status after a stop signal: zelmcheck's "could not be tested".
inline constexpr int kStoppedExitStatus = 2;

class PrivateWorkspace {
 public:
  // A new directory "zelmcheck-XXXXXX" in `parent`; null with `error` set
  // when it cannot be made. At most one workspace lives at a time: the
  // signal handlers and the exit hook know only one path.
  static std::unique_ptr<PrivateWorkspace> Create(const std::string& parent,
                                                  std::string* error);
  ~PrivateWorkspace();  // removes the tree
  PrivateWorkspace(const PrivateWorkspace&) = delete;
  PrivateWorkspace& operator=(const PrivateWorkspace&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit PrivateWorkspace(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace zelm
