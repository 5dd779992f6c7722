// Whether the run's children can be confined: a run that requires it and
// cannot have it tests nothing; one that goes on unconfined says so once,
// when its first child starts.
#pragma once

#include "tester/tester_state.h"

namespace zelm {

// False (after saying why in the ExecutionWindow and the log) when
// ZELM_CONFINE=require and the kernel has no Landlock.
bool CheckChildConfinement(Tester& t);

// The log line of a run whose children are not confined (no Landlock, or
// ZELM_CONFINE=off); nothing when they are, or when nobody said.
void LogUnconfinedChildren(Tester& t);

}  // namespace zelm
