// Ending the program from anywhere: the terminal is given back first.
#pragma once

#include <string_view>

namespace zelm {

inline constexpr int kExitInterrupted = 31;

// Registered by whoever put the terminal in a special mode; run before exit.
using RestoreHook = void (*)();
void SetRestoreHook(RestoreHook hook);
void RunRestoreHook();

// Restores the terminal, then ends the process with `status`.
[[noreturn]] void ExitProgram(int status);

// The fatal stop of DOS programs: the first 80 characters of `message` and
// CR LF on standard output, then exit with `status`.
[[noreturn]] void FatalStop(std::string_view message, int status);

}  // namespace zelm
