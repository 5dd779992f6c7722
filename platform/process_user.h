// Who the program runs as.
#pragma once

namespace zelm {

// True when the effective user is root: every file the run writes (the
// log, the report, a stamped archive) then belongs to root.
bool RunsAsRoot();

}  // namespace zelm
