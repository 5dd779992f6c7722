/*
 * Reads the four nest limits from the environment; each keeps its default unless its value is a
 * plain decimal number, and depth is capped at 1000.
 */
#include "tester/nest_limits.h"

#include <algorithm>
#include <optional>
#include <string>

namespace zelm {
namespace {

std::optional<uint64_t> Number(const Environment& environment, std::string_view name) {
  const std::optional<std::string> text = environment.Get(name);
  // "-1", "1e3", " 5" and an empty value all fail here; at most twelve digits keeps stoull in
  // range.
  if (!text || text->empty() || text->size() > 12 ||
      text->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoull(*text);
}

}  // namespace

NestLimits NestLimitsFrom(const Environment& environment) {
  NestLimits limits;
  if (auto depth = Number(environment, "ZELM_NEST_DEPTH")) {
    limits.depth = static_cast<int>(std::min<uint64_t>(*depth, 1000));
  }
  if (auto megabytes = Number(environment, "ZELM_NEST_MBYTES")) {
    // Megabytes to bytes: 10 becomes 10485760; twelve digits stay below 2^40, so the shift fits in
    // 64 bits.
    limits.bytes = *megabytes << 20;
  }
  if (auto entries = Number(environment, "ZELM_NEST_ENTRIES")) limits.entries = *entries;
  if (auto seconds = Number(environment, "ZELM_NEST_SECONDS")) {
    limits.seconds = static_cast<int64_t>(*seconds);
  }
  return limits;
}

}  // namespace zelm
