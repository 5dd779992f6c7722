// The run's own temporary directory for its children (their TMPDIR): mode
// 0700, made with mkdtemp, removed with all it holds when the run ends, so
// that scanners of different runs and users share nothing in /tmp.
#pragma once

#include <memory>
#include <string>

namespace zelm {

class ChildTempDirectory {
 public:
  // A new directory "<prefix>-XXXXXX" in `parent` (the host's TMPDIR, say;
  // /tmp when it is empty or relative); null with `error` set when it
  // cannot be made.
  static std::unique_ptr<ChildTempDirectory> Create(const std::string& parent,
                                                    const std::string& prefix,
                                                    std::string* error);
  ~ChildTempDirectory();  // removes the tree
  ChildTempDirectory(const ChildTempDirectory&) = delete;
  ChildTempDirectory& operator=(const ChildTempDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit ChildTempDirectory(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace zelm
