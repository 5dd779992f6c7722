// A work-directory host that touches nothing: answers set by the test, and
// a record of what was asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/work_directory_host.h"

namespace zelm {

class FakeWorkDirectoryHost : public WorkDirectoryHost {
 public:
  // A path resolves to `links[path]` when set, else to itself.
  std::optional<std::string> Resolve(const std::string& host_path) const override {
    auto link = links.find(host_path);
    return link == links.end() ? host_path : link->second;
  }
  bool IsWritable(const std::string&) const override { return writable; }
  Lock TryLock(const std::string& host_directory) override {
    asked.push_back("try " + host_directory);
    if (first_try == Lock::kTaken) locked = host_directory;
    return first_try;
  }
  bool WaitForLock(const std::string& host_directory) override {
    asked.push_back("wait " + host_directory);
    if (freed_while_waiting) locked = host_directory;
    return freed_while_waiting;
  }
  void Release() override {
    if (!locked.empty()) asked.push_back("release " + locked);
    locked.clear();
  }
  bool MakePrivate(const std::string& host_directory) override {
    asked.push_back("private " + host_directory);
    return can_make_private;
  }

  std::map<std::string, std::string> links;
  bool writable = true;
  Lock first_try = Lock::kTaken;
  bool freed_while_waiting = true;
  bool can_make_private = true;

  std::vector<std::string> asked;
  std::string locked;
};

}  // namespace zelm
