// Stamps the board's banner into accepted ZIP and ARJ archives.
#pragma once

#include "tester/tester_state.h"

namespace zelm {

void InsertBanner(Tester& t);

}  // namespace zelm
