// The process environment as the programs see it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_table.h"

namespace zelm {

class Environment {
 public:
  Environment() = default;
  explicit Environment(std::vector<std::string> strings) : strings_(std::move(strings)) {}
  static Environment FromProcess();

  // "NAME=value" strings in order, as the host gave them (handed to children).
  const std::vector<std::string>& HostStrings() const { return strings_; }
  // Exact name look-up on the host strings.
  std::optional<std::string> Get(std::string_view name) const;

  // The strings as the DOS programs see them: identical, except that PATH is
  // in DOS form (see DosPathValue).
  std::vector<std::string> DosStrings(const DriveTable& drives) const;
  // PATH in DOS form: host elements mapped through the drive table
  // ("/usr/bin" -> "C:\usr\bin"), elements under no drive dropped, joined by
  // ';'. A value that already holds ';' or '\' is DOS form as it stands. In
  // both forms relative elements ("", ".", "bin", "X:") are dropped: they
  // would find programs in the current directory.
  std::string DosPathValue(const DriveTable& drives) const;

 private:
  std::vector<std::string> strings_;
};

}  // namespace zelm
