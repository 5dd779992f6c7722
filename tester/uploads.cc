#include "tester/uploads.h"

#include <array>

#include "platform/dos_text.h"
#include "tester/display.h"

namespace zelm {
namespace {

// Both separators, as everywhere on the host.
constexpr std::string_view kSeparators = "\\/";

}  // namespace

PathDrive SplitConfiguredPath(std::string_view path, int current_drive) {
  PathDrive split;
  // Only "X:" names a drive: the first letter of a relative path ("UP\NEW")
  // would otherwise pick drive U.
  split.drive = DriveOfPath(path);
  if (split.drive == 0) split.drive = current_drive;
  size_t first = path.find_first_of(kSeparators);
  if (first == std::string_view::npos) return split;
  // Kept in the DOS form the later steps compare and show: "\BBS\UP".
  split.dir = std::string(path.substr(first));
  for (char& c : split.dir) {
    if (c == '/') c = '\\';
  }
  return split;
}

void DerivePathDrives(Tester& t) {
  TesterState& s = t.state;
  const int current = t.services.fs.CurrentDrive();
  struct Target {
    const std::string& path;
    int& drive;
    std::string& dir;
  };
  for (const Target& target :
       {Target{s.config.DownloadPath, s.DownloadDrive, s.DownloadDir},
        Target{s.config.WorkPath, s.WorkDrive, s.WorkDir},
        Target{s.config.MovePath, s.MoveDrive, s.MoveDir},
        Target{s.config.BadPath, s.BadDrive, s.BadDir}}) {
    PathDrive split = SplitConfiguredPath(target.path, current);
    target.drive = split.drive;
    target.dir = split.dir;
  }
}

void ShowFreeSpace(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  struct Line {
    std::string_view before_letter;
    int drive;
  };
  const std::array<Line, 4> lines{{
      {"Space On Down drive (", s.DownloadDrive},
      {"Space On Work drive (", s.WorkDrive},
      {"Space On Move drive (", s.MoveDrive},
      {"Space On Bad  drive (", s.BadDrive},
  }};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) ShowLineEnd(t, s.DriveWindow);
    // The full 64-bit figure. A drive the host does not know shows 0.
    uint64_t bytes = 0;
    if (fs.FreeSpace(lines[i].drive, &bytes) != kDosOk) bytes = 0;
    Show(t, s.DriveWindow, lines[i].before_letter);
    Show(t, s.DriveWindow, std::string(1, DriveLetter(lines[i].drive)));
    Show(t, s.DriveWindow, ")     : ");
    Show(t, s.DriveWindow, std::to_string(bytes));
  }
  // Each upload's steps enter the download directory again themselves.
  IgnoreDosError(fs.SelectDrive(s.DownloadDrive));
  // An empty DownloadDir would fail the change as it did on DOS.
  if (!s.DownloadDir.empty()) IgnoreDosError(fs.ChangeDirectory(s.DownloadDir));
}

void CollectUploads(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  s.UploadList.clear();
  // Every argument after the first, however many: none is dropped.
  for (size_t i = 1; i < s.arguments.size(); ++i) {
    std::string_view pattern = s.arguments[i];
    if (s.config.BbsType == "TRI") {
      size_t last = pattern.find_last_of(kSeparators);
      if (last != std::string_view::npos) pattern.remove_prefix(last + 1);
    }
    SearchEntry entry;
    // Mask 0: normal files only, no hidden, system or directory entries.
    for (DosError error = fs.FindFirst(pattern, 0, &entry); error == kDosOk;
         error = fs.FindNext(&entry)) {
      s.UploadList.push_back(UploadEntry{entry.name, UploadSuffix(entry.name), {}});
    }
  }
}

}  // namespace zelm
