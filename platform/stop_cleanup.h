// What a stop (Ctrl-C, SIGTERM, SIGHUP) must undo before the program ends:
// the child that is running, with everything it started, and what it made in
// the work directory. The state lives where a signal handler can act on it
// with async-signal-safe calls only.
#pragma once

#include <string_view>

namespace zelm {

// The process group of the child now running (the child leads a session of
// its own, so the group's id is its process id); 0 when none runs.
void SetRunningChildGroup(int group);
int RunningChildGroup();

// The host directory whose contents a stop removes (the directory itself
// stays); empty for none. False, and nothing registered, for a path the
// handler has no room for.
bool SetDirectoryToEmptyOnStop(std::string_view host_directory);

// A tree removed whole on a stop and at every exit through ExitProgram or
// FatalStop (the children's private TMPDIR); empty for none. False, and
// nothing registered, for a path the handler has no room for.
bool SetTreeToRemoveAtEnd(std::string_view host_directory);
// Removes the registered tree now, once. Async-signal-safe.
void RemoveTreeAtEndNow();

// Run last on a stop, before the terminal is given back (a queue of bytes
// for the caller's line, say). Must be async-signal-safe.
using StopHook = void (*)();
void SetStopHook(StopHook hook);

// Kills the running child's group and waits for it, empties the registered
// directory, runs the stop hook. Async-signal-safe; the handler's work.
void RunStopCleanup();

// Kills process group `group` and waits for its leader, then (briefly) for
// the rest of the group. Async-signal-safe. False when `group` names nothing.
bool EndProcessGroup(int group);

// Removes everything inside `host_directory` with system calls only (no
// memory allocated): links removed and never followed, directories made
// ours to empty. True when nothing is left.
bool EmptyDirectoryNow(const char* host_directory);

}  // namespace zelm
