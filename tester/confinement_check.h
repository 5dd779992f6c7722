// Whether the run's children can be confined, said once before the first
// upload: a run that requires it and cannot have it tests nothing.
#pragma once

#include "tester/tester_state.h"

namespace zelm {

// False (after saying why in the ExecutionWindow and the log) when
// ZELM_CONFINE=require and the kernel has no Landlock. A run that goes on
// unconfined (no Landlock, or ZELM_CONFINE=off) says so in the log.
bool CheckChildConfinement(Tester& t);

}  // namespace zelm
