// Emptying a directory tree of any depth with a fixed amount of stack and no
// memory allocated, so that a signal handler may do it: instead of walking
// down, each subdirectory's own subdirectories are first moved up beside it,
// into the directory being emptied, and then emptied there in turn. The walk
// never climbs back through "..", never follows a link, and never leaves the
// file system of the directory it empties.
#pragma once

namespace zelm {

// Removes everything inside the directory open at `dir` (which stays open
// and stays). Directories inside are given the permissions needed to empty
// and remove them. Uses only async-signal-safe calls. True when nothing is
// left.
bool EmptyOpenDirectoryNow(int dir);

// Removes `path` and everything below it without following links, giving
// itself the permissions it needs on the way (an archive may carry a
// directory without read or write permission). Async-signal-safe, no heap.
// False when something is left.
bool RemoveTreeNow(const char* path);

}  // namespace zelm
