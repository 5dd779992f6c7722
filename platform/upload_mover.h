// A move of an upload done by the program itself rather than by a move
// program: for runs that move only between directories of their own.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelm {

class UploadMover {
 public:
  virtual ~UploadMover() = default;
  // Moves the plain file `dos_file` into the directory `dos_directory`. The
  // result word as a move program's: 0 when moved, 1 when not.
  virtual uint16_t Move(std::string_view dos_file, std::string_view dos_directory) = 0;
};

}  // namespace zelm
