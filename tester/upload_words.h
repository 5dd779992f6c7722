// How the current upload is named to outside programs and where it lies.
#pragma once

#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// Makes DownloadDrive current and changes to DownloadPath as read. When it
// fails, the upload's bare name names some other file.
DosError EnterDownloadPath(Tester& t);

// The upload's name as one word of a command tail, for a program whose
// current directory is `directory_path`: the bare name, or the full path
// when the bare name would read as an option or a redirection.
std::string UploadWord(const Tester& t, std::string_view directory_path);

// `name` as an entry of the current directory. A host name may hold a
// colon, and "D:X" alone would name drive D's directory instead.
std::string InCurrentDirectory(std::string_view name);

// The DOS path of the upload's name in the directory `directory_path`.
std::string UploadPathIn(const Tester& t, std::string_view directory_path);

// False for a name the command tail would split into several words.
bool UploadNameIsOneWord(std::string_view name);
// False for a name with [, ], * or ?, which unzip and arj read as a pattern.
bool UploadNameIsLiteral(std::string_view name);

// A free name of the upload's suffix ("ZLM00001.ZIP") in the directory
// `directory_path` for the plain file `existing`: a second name of the same
// file (a hard link), or with `copy` a new file of its bytes. The DOS path of
// that name, or "" when none could be made.
enum class SecondName { kLink, kCopy };
std::string ClaimSecondName(Tester& t, std::string_view directory_path,
                            std::string_view existing,
                            SecondName how = SecondName::kLink);

// The good directory is the download directory: both resolve to the same
// host directory (drive included).
bool GoodIsDownload(const Tester& t);

}  // namespace zelm
