/*
 * Finds the text naming the caller's line for a serial port address. A ZELM_PORT_<hex>=<target>
 * entry in the environment takes precedence; otherwise the four usual COM port addresses map to
 * /dev/ttyS0 to ttyS3, and any other address gives an empty string.
 */
#include "platform/caller_line_target.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/caller_handles.h"

namespace zelm {
namespace {

constexpr std::string_view kPortPrefix = "ZELM_PORT_";

// The hex address a ZELM_PORT_ suffix names, or nothing when it is not 1 to
// 4 hex digits.
std::optional<uint16_t> ParsePortSuffix(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // At most four hex digits fit in 16 bits, so the cast loses nothing.
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string CallerLineTarget(uint16_t port_address, const Environment& environment) {
  for (const std::string& entry : environment.HostStrings()) {
    if (entry.compare(0, kPortPrefix.size(), kPortPrefix) != 0) continue;
    size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    // For "ZELM_PORT_2f8=fd:5" the suffix "2f8" gives 0x2F8, and "fd:5" is returned when that port
    // is asked for.
    std::optional<uint16_t> address = ParsePortSuffix(
        std::string_view(entry).substr(kPortPrefix.size(), equals - kPortPrefix.size()));
    // The first matching entry wins; an unparsable suffix gives nothing, which equals no address.
    if (address == port_address) return entry.substr(equals + 1);
  }
  switch (port_address) {
    case 0x3F8:
      return "/dev/ttyS0";
    case 0x2F8:
      return "/dev/ttyS1";
    case 0x3E8:
      return "/dev/ttyS2";
    case 0x2E8:
      return "/dev/ttyS3";
    default:
      return "";
  }
}

bool CallerLineIsStdout(uint16_t port_address, const Environment& environment) {
  std::string target = CallerLineTarget(port_address, environment);
  // Both "stdout" and "fd:1" name standard output.
  return target == kStdoutTarget || ParseFdTarget(target) == 1;
}

}  // namespace zelm
