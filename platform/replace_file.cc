#include <string>

#include "platform/dos_filesystem.h"

namespace zelm {
namespace {

// Where the name begins in a DOS path: after its last separator or "X:".
size_t NameStart(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  if (cut != std::string_view::npos) return cut + 1;
  return (path.size() >= 2 && path[1] == ':') ? 2 : 0;
}

// A name in the target's directory that nothing uses yet.
DosError FreeTemporaryName(DosFileSystem& fs, std::string_view dos_path,
                           std::string* temporary) {
  std::string_view name = dos_path.substr(NameStart(dos_path));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *temporary = std::string(dos_path.substr(0, NameStart(dos_path))) +
                 std::string(name) + ".zt" + std::to_string(attempt);
    uint16_t attributes = 0;
    DosError error = fs.GetAttributes(*temporary, &attributes);
    if (error == kDosFileNotFound) return kDosOk;
    if (error != kDosOk) return error;
  }
  return kDosAccessDenied;
}

}  // namespace

DosError ReplaceFile(DosFileSystem& fs, std::string_view dos_path,
                     std::string_view bytes) {
  std::string temporary;
  DosError error = FreeTemporaryName(fs, dos_path, &temporary);
  if (error != kDosOk) return error;
  FileHandle handle = kInvalidHandle;
  error = fs.Create(temporary, &handle);
  if (error != kDosOk) return error;
  error = fs.Write(handle, bytes);
  DosError close_error = fs.Close(handle);
  if (error == kDosOk) error = close_error;
  if (error == kDosOk) error = fs.Rename(temporary, dos_path);
  // The old file is untouched until the rename; only the temporary goes.
  if (error != kDosOk) IgnoreDosError(fs.Erase(temporary));
  return error;
}

}  // namespace zelm
