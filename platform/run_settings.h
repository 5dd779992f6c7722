// The run's settings that come from the environment, read once at start-up so
// that no service parses the environment itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/environment.h"

namespace zelm {

using std::chrono::milliseconds;

inline constexpr milliseconds kChildTimeLimitByDefault{600'000};
inline constexpr milliseconds kLockWaitByDefault{600'000};
inline constexpr milliseconds kCallerStallByDefault{30'000};

struct RunSettings {
  // How long a child may run before its process group is killed; zero: no
  // limit (ZELM_CHILD_TIMEOUT).
  milliseconds child_time_limit = kChildTimeLimitByDefault;
  // How long a run waits for another run's work directory; zero: not at all
  // (ZELM_LOCK_WAIT).
  milliseconds lock_wait = kLockWaitByDefault;
  // How long the caller's line may take no byte before it is given up
  // (ZELM_CALLER_STALL; never zero).
  milliseconds caller_stall = kCallerStallByDefault;
};

// A duration as the Clock interface counts it.
inline int64_t MicrosOf(milliseconds duration) {
  return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

// Seconds as the sysop writes them: digits with an optional fraction
// ("600", "0.25"). Anything else (a sign, a unit, an exponent, more than nine
// digits before the point) is not a duration.
std::optional<milliseconds> ParseSeconds(std::string_view text);

// A setting that is missing or not a duration keeps its default; a caller
// stall of zero would give the line up at once, so it keeps its default too.
RunSettings ReadRunSettings(const Environment& environment);

}  // namespace zelm
