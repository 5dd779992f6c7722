// Stamps the board's banner into accepted ZIP and ARJ archives.
#pragma once

#include <cstddef>

#include "tester/tester_state.h"

namespace zelm {

// The longest command text the command runner takes.
inline constexpr size_t kLongestCommandText = 124;

void InsertBanner(Tester& t);

}  // namespace zelm
