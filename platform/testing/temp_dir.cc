/*
 * Creates a unique directory under /tmp with mkdtemp and, on destruction, removes it along with
 * everything in it.
 */
#include "platform/testing/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/posix_dos_purge.h"

namespace zelm {

TempDir::TempDir() {
  std::string name = "/tmp/zelm-test-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();  // no test can run without its directory
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // Gives the owner full rights on the top directory first, so that its entries can be read and
  // removed even if a test took them away.
  chmod(path_.c_str(), S_IRWXU);
  if (PurgeHostDirectoryContents(path_) != kDosOk || rmdir(path_.c_str()) != 0) {
    std::fprintf(stderr, "TempDir: %s could not be removed completely\n", path_.c_str());
  }
}

}  // namespace zelm
