#include "tester/places.h"

#include "platform/dos_path.h"

namespace zelm {

PlaceKeeper::PlaceKeeper(DosFileSystem& fs) : fs_(fs), drive_(fs.CurrentDrive()) {
  Remember(drive_);
}

PlaceKeeper::~PlaceKeeper() {
  // Each was current before, so each can be entered again; there is no one
  // to tell otherwise in a destructor.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    IgnoreDosError(fs_.ChangeDirectory(*it));
  }
  IgnoreDosError(fs_.SelectDrive(drive_));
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
