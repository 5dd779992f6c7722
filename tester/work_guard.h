// The work directory is emptied after every upload, so it must be a
// directory of its own: checked once, before the first upload.
#pragma once

#include "tester/tester_state.h"

namespace zelm {

// Exit status of a run refused because of its work directory.
inline constexpr int kExitUnsafeWorkDirectory = 3;

// False (after saying why in the ExecutionWindow and the log) when the work
// directory cannot be entered, is a drive's root, is or contains the
// download, good, bad or configuration directory (links resolved), cannot
// be written, stays locked by another run, or cannot be made private. When
// true, the run holds the work directory's lock until ReleaseWorkDirectory.
bool CheckWorkDirectory(Tester& t);
void ReleaseWorkDirectory(Tester& t);

}  // namespace zelm
