// Which host file, descriptor or device the caller's line leads to: the
// environment's ZELM_PORT_ words or the standard serial devices.
#pragma once

#include <cstdint>
#include <string>

#include "platform/environment.h"

namespace zelm {

// Where a port address leads: ZELM_PORT_<hex>=PATH|stdout|fd:N (hex digits of
// the address in any case, leading zeros allowed; the first such variable
// wins; an empty value leads nowhere), else the standard serial devices (3F8h
// /dev/ttyS0, 2F8h /dev/ttyS1, 3E8h /dev/ttyS2, 2E8h /dev/ttyS3). Empty for
// none.
std::string CallerLineTarget(uint16_t port_address, const Environment& environment);
// True when the port leads to the standard output the program started with
// ("stdout" or "fd:1"): then the local screen must never be drawn there.
bool CallerLineIsStdout(uint16_t port_address, const Environment& environment);
}  // namespace zelm
