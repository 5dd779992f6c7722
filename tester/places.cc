#include "tester/places.h"

#include "platform/dos_path.h"

namespace zelm {

PlaceKeeper::PlaceKeeper(DosFileSystem& fs) : fs_(fs), drive_(fs.CurrentDrive()) {
  Remember(drive_);
}

PlaceKeeper::~PlaceKeeper() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) fs_.ChangeDirectory(*it);
  fs_.SelectDrive(drive_);
}

void PlaceKeeper::Remember(int drive) {
  if (!IsDriveNumber(drive)) return;
  std::string directory;
  if (fs_.GetCurrentDirectory(drive, &directory) == kDosOk) {
    saved_.push_back(DriveLetterText(drive) + directory);
  }
}

bool IsEnterableDirectory(DosFileSystem& fs, std::string_view path) {
  PlaceKeeper keeper(fs);
  const int drive = ParseDosPath(path).drive;
  keeper.Remember(drive);
  return fs.ChangeDirectory(path) == kDosOk;
}

}  // namespace zelm
