// One log line when the tester runs as root: what it writes into the board
// (a stamped archive in the good directory, the log, the report) then
// belongs to root, and the BBS user can no longer change it.
#pragma once

#include "tester/tester_state.h"

namespace zelm {

// Writes that line once, before the first upload, when `RunsAsRoot` is set
// and there is an upload to test.
void LogRunAsRoot(Tester& t);

}  // namespace zelm
