// An archive-entry lister that reads nothing: the entries of each upload come
// from a table the test fills, and every question is recorded.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive_entries.h"

namespace zelm {

class FakeArchiveEntryLister : public ArchiveEntryLister {
 public:
  // The entries of `name` in `dos_directory`; a file not in the table cannot
  // be read as an archive.
  void Set(const std::string& dos_directory, const std::string& name,
           std::vector<std::string> entries) {
    table_[dos_directory + "\\" + name] = std::move(entries);
  }

  std::optional<std::vector<std::string>> Entries(std::string_view dos_directory,
                                                  std::string_view name,
                                                  ArchiveKind) override {
    const std::string key = std::string(dos_directory) + "\\" + std::string(name);
    asked_.push_back(key);
    const auto found = table_.find(key);
    if (found == table_.end()) return std::nullopt;
    return found->second;
  }

  // "DIRECTORY\NAME" of every question, in order.
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  std::map<std::string, std::vector<std::string>> table_;
  std::vector<std::string> asked_;
};

}  // namespace zelm
