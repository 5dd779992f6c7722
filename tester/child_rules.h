// What each step's children may touch: the work directory for the archivers,
// the scanner and the banner, the upload's directory and its destination for
// the move; nothing is ever run from the board's own directories.
#pragma once

#include <string_view>

#include "platform/program_runner.h"
#include "tester/tester_state.h"

namespace zelm {

enum class ChildStep { kListing, kExtraction, kScan, kBanner, kMove };

// `destination` is the move's target directory (MovePath or BadPath as
// read); the other steps ignore it.
ChildRules RulesFor(const Tester& t, ChildStep step, std::string_view destination = {});

// A program start for `step`, with its rules.
ProgramCall StepCall(const Tester& t, ChildStep step, std::string_view program,
                     std::string_view argument_text, std::string_view destination = {});

}  // namespace zelm
