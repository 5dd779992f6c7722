// Host programs and libraries that integration tests start or preload,
// looked for where this machine keeps them rather than at fixed paths.
#pragma once

#include <string>
#include <string_view>

namespace zelm {

// The first executable regular file `name` along the test's own PATH
// (/usr/local/bin:/usr/bin:/bin when PATH is unset), or "" when none.
std::string FindHostProgram(std::string_view name);

// libfaketime as the faketime package installs it (in the multiarch library
// directory, or the plain one), or "" when it is not installed. The
// environment variable ZELM_FAKETIME_LIB names another file to use.
std::string FindFakeTimeLibrary();

}  // namespace zelm
