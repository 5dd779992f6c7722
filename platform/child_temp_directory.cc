/*
 * Makes and removes the run's private temporary directory: Create builds a mkdtemp pattern under
 * the parent and registers the tree with SetTreeToRemoveAtEnd, and the destructor clears that
 * registration before removing the tree itself.
 */
#include "platform/child_temp_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/flat_removal.h"
#include "platform/stop_cleanup.h"

namespace zelm {

std::unique_ptr<ChildTempDirectory> ChildTempDirectory::Create(const std::string& parent,
                                                               const std::string& prefix,
                                                               std::string* error) {
  std::string pattern = parent;
  // A missing or relative parent falls back to /tmp: parent "" with prefix "zelmor-tmp" gives
  // "/tmp/zelmor-tmp-XXXXXX".
  if (pattern.empty() || pattern[0] != '/') pattern = "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += prefix + "-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> made(pattern.begin(), pattern.end());
  made.push_back('\0');
  // mkdtemp makes the directory with mode 0700.
  if (::mkdtemp(made.data()) == nullptr) {
    *error =
        "cannot make a temporary directory in " + parent + ": " + std::strerror(errno);
    return nullptr;
  }
  // A stop, or an exit that skips the destructors, removes it too.
  if (!SetTreeToRemoveAtEnd(made.data())) {
    // A directory that cannot be registered is removed at once, so nothing is left that no
    // end-of-run removal would find.
    RemoveTreeNow(made.data());
    *error = "the temporary directory's path is too long: " + parent;
    return nullptr;
  }
  return std::unique_ptr<ChildTempDirectory>(new ChildTempDirectory(made.data()));
}

ChildTempDirectory::~ChildTempDirectory() {
  // The registration is cleared first so that a later stop does not act on a path this object has
  // already removed.
  SetTreeToRemoveAtEnd("");
  RemoveTreeNow(path_.c_str());
}

}  // namespace zelm
