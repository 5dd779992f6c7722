// The descriptors of the caller's line: the BBS's own handle made ours, and
// the standard handles kept off it.
#pragma once

#include <optional>
#include <string_view>

namespace zelm {

inline constexpr std::string_view kStdoutTarget = "stdout";
inline constexpr std::string_view kFdPrefix = "fd:";

// The descriptor an "fd:N" target names, or nothing for any other text.
std::optional<int> ParseFdTarget(std::string_view target);

// A descriptor of ours. `nonblocking`: its writes never wait (O_NONBLOCK of
// its own, a socket sent to with MSG_DONTWAIT, a plain file); otherwise the
// line is asked first, which leaves only the moment between the answer and
// the write in which a caller's Ctrl-S could hold it.
struct OwnDescriptor {
  int fd = -1;
  bool nonblocking = false;
  bool socket = false;
};

// The descriptor the BBS handed over, made ours (fd -1 when it is not open).
OwnDescriptor TakeDescriptor(int fd);

// Once the caller's line has its own copy of standard output, handles 1 and
// 2 (when 2 is the same file) are pointed at /dev/null: then no other
// writer (an archiver's chatter, a message of a child) reaches the caller,
// and none can be held up by a caller who stopped reading.
void KeepStandardHandlesOffTheCallersLine();

}  // namespace zelm
