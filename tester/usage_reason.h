// Why zelmor stopped with its usage text, said on standard error beside the
// DOS text: a BBS (and the sysop reading its log) must see that nothing was
// tested, and what to mend.
#pragma once

#include <array>
#include <string>

#include "platform/dos_filesystem.h"
#include "platform/drive_table.h"
#include "platform/option_words.h"
#include "tester/tester_state.h"

namespace zelm {

// The option words zelmor knows (--help and --version are answered only as
// the sole word, before this list is looked at). Options go before the
// configuration directory.
inline constexpr std::array<OptionRule, 0> kZelmorOptions{};

// Why the configuration of `state.ConfigDir` cannot be opened for reading
// and writing: the name tried, its host path and the DOS error in words;
// for a configuration directory written as a host path that the drive map
// takes elsewhere, also the DOS path of that host directory.
std::string ConfigurationProblem(const TesterState& state, DosFileSystem& fs,
                                 const DriveTable& drives);

}  // namespace zelm
