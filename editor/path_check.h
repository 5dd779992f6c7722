// Whether a program can be started by name: a search along the PATH of the
// program's environment, as DOS's program search does it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil/file_util.h"

namespace zelm {

// The n-th "NAME=value" string (counting from 0), cut to 256 characters; the
// empty text at the end of the environment; nothing past it.
std::optional<std::string> GetEnvString(const std::vector<std::string>& environment,
                                        size_t n);

// The value of the first variable called `name` (any case): the second word
// of its string, words being separated by runs of blanks and equals signs.
// The empty text when there is none.
std::string GetEnvValue(const std::vector<std::string>& environment,
                        std::string_view name);

// True when a plain, read-only, hidden or system file `name` lies in one of
// the PATH elements (an empty element is the current directory). Switches
// the file utility's error report off for good, so a PATH directory that
// does not exist stays silent.
bool IsInPath(FileUtil& fileutil, const std::vector<std::string>& environment,
              std::string_view name);

}  // namespace zelm
