// How the current upload is named to outside programs and where it lies.
#pragma once

#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// Makes DownloadDrive current and changes to DownloadPath as read.
void EnterDownloadPath(Tester& t);

// The upload's name as one word of a command tail, for a program whose
// current directory is `directory_path`: the bare name, or the full path
// when the bare name would read as an option or a redirection.
std::string UploadWord(const Tester& t, std::string_view directory_path);

// `name` as an entry of the current directory. A host name may hold a
// colon, and "D:X" alone would name drive D's directory instead.
std::string InCurrentDirectory(std::string_view name);

// False for a name the command tail would split into several words.
bool UploadNameIsOneWord(std::string_view name);

// The good directory is the download directory: both resolve to the same
// host directory (drive included).
bool GoodIsDownload(const Tester& t);

}  // namespace zelm
