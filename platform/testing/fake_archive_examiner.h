// An archive examiner over bytes held in memory: files by host path, the
// facts each archive's headers give as the test sets them. It records what
// it was asked to inspect.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/archive_examiner.h"

namespace zelm {

class FakeArchiveExaminer : public ArchiveExaminer {
 public:
  bool ReadBytes(const std::string& host_path, uint64_t offset, size_t count,
                 std::string* bytes, uint64_t* size) override {
    auto it = files.find(host_path);
    if (it == files.end()) return false;
    *size = it->second.size();
    *bytes = offset < it->second.size() ? it->second.substr(offset, count) : "";
    return true;
  }

  bool ListFiles(const std::string& host_dir, bool /*with_sizes*/,
                 std::vector<TreeFile>* listed) override {
    const std::string prefix = host_dir + "/";
    for (const auto& [path, bytes] : files) {
      if (path.compare(0, prefix.size(), prefix) == 0) {
        listed->push_back(TreeFile{path.substr(prefix.size()), bytes.size(),
                                   bytes.substr(0, kSniffBytes)});
      }
    }
    return true;
  }

  // Facts set for the path, else an archive read to its end with no entries.
  ArchiveFacts Inspect(const std::string& host_path, ArchiveFormat format) override {
    inspected.push_back(host_path + " " + std::string(FormatName(format)));
    auto it = facts.find(host_path);
    if (it != facts.end()) return it->second;
    ArchiveFacts whole;
    whole.recognised = true;
    whole.read_to_end = true;
    return whole;
  }

  bool CopyTail(const std::string& from, uint64_t offset,
                const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end() || offset > it->second.size()) return false;
    files[to] = it->second.substr(offset);
    return true;
  }

  std::map<std::string, std::string> files;
  std::map<std::string, ArchiveFacts> facts;
  std::vector<std::string> inspected;  // "PATH KIND" in call order
};

}  // namespace zelm
