// The drives and directories of the four configured paths, their free
// space, and the uploads named on the command line.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_text.h"
#include "tester/tester_state.h"

namespace zelm {

// A configured path split the DOS way: its drive and its drive-less part.
struct PathDrive {
  int drive = 0;    // 1 = A
  std::string dir;  // from the first backslash on; empty without one
};

// "c:\bbs\up" gives drive 3, 'C', "\bbs\up". A path that does not begin
// with a drive letter and a colon lies on `current_drive`.
PathDrive SplitConfiguredPath(std::string_view path, int current_drive);

// Fills DownloadDrive/DownloadDir ... BadDrive/BadDir from the four paths.
void DerivePathDrives(Tester& t);

// After DerivePathDrives: the four "Space On ..." lines in the DriveWindow,
// the last one without a line end; then DownloadDrive and DownloadDir are
// made current.
void ShowFreeSpace(Tester& t);

// Every normal file that arguments 2 onwards match in the current directory
// (only the name part for "TRI"), in search order, into UploadList.
void CollectUploads(Tester& t);

}  // namespace zelm
