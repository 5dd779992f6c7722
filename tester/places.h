// Looking at a directory without losing the current drive and directories.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_text.h"
#include "tester/tester_state.h"

namespace zelm {

// Remembers the current drive and the current directories of the drives
// named to Remember, and puts them back when it goes.
class PlaceKeeper {
 public:
  explicit PlaceKeeper(DosFileSystem& fs);
  ~PlaceKeeper();
  PlaceKeeper(const PlaceKeeper&) = delete;
  PlaceKeeper& operator=(const PlaceKeeper&) = delete;

  void Remember(int drive);

 private:
  DosFileSystem& fs_;
  int drive_;
  std::vector<std::string> saved_;
};

// `path` names a directory that can be entered (links followed, as for
// every configured path). The current drive and directories stay as they are.
bool IsEnterableDirectory(DosFileSystem& fs, std::string_view path);

}  // namespace zelm
