// A fresh directory under /tmp for tests of real host behaviour; removed with
// everything in it (read-only and permission-less directories included).
#pragma once

#include <string>

namespace zelm {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Join(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

}  // namespace zelm
