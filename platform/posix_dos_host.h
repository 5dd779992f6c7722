// Host facts in DOS terms: errno values as DOS errors, DOS attribute bits
// from lstat/stat and user.DOSATTRIB, DOS date and time from a host time.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace zelm {

// `parent_exists` tells "file not found" from "path not found" for ENOENT.
DosError DosErrorFromErrno(int error, bool parent_exists = true);

// The value of a user.DOSATTRIB text: "0x" and hex digits, read up to a NUL.
// Anything else reads as no bits.
uint8_t ParseDosAttribText(std::string_view text);

// The DOS attribute byte of the host object `host_path` whose status is `st`
// (lstat when `follow_links` is false, stat when true).
uint8_t HostDosAttributes(const std::string& host_path, const struct stat& st,
                          bool follow_links);

// A host time as packed DOS date and time, in local time.
void PackHostTime(time_t when, uint16_t* date, uint16_t* time);

}  // namespace zelm
