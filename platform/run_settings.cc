/*
 * Turns the ZELM_* environment values into RunSettings. ParseSeconds parses with integer
 * arithmetic only, Setting keeps the default for a missing or unparsable value, and
 * ReadRunSettings adds a range check on the caller stall.
 */
#include "platform/run_settings.h"

namespace zelm {

std::optional<milliseconds> ParseSeconds(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto all_digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Nine whole digits at most keep the result within int64: 999,999,999 s is 999,999,999,000 ms.
  if (whole.empty() || whole.size() > 9 || !all_digits(whole)) return std::nullopt;
  // "1." is refused for its empty fraction. "1.2.3" is refused because its fraction, "2.3", holds
  // a point.
  if (point != std::string_view::npos && (fraction.empty() || !all_digits(fraction))) {
    return std::nullopt;
  }
  int64_t millis = 0;
  for (char digit : whole) millis = millis * 10 + (digit - '0');
  millis *= 1000;
  // Milliseconds are the finest a sysop can mean; further digits are dropped.
  int64_t scale = 100;
  // scale runs 100, 10, 1, and then 0 ends the loop. For "0.1239" this gives 100 + 20 + 3 = 123
  // ms.
  for (size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10) {
    millis += (fraction[i] - '0') * scale;
  }
  return milliseconds(millis);
}

namespace {

milliseconds Setting(const Environment& environment, std::string_view name,
                     milliseconds fallback) {
  std::optional<std::string> text = environment.Get(name);
  if (!text) return fallback;
  return ParseSeconds(*text).value_or(fallback);
}

}  // namespace

RunSettings ReadRunSettings(const Environment& environment) {
  RunSettings settings;
  settings.child_time_limit =
      Setting(environment, "ZELM_CHILD_TIMEOUT", kChildTimeLimitByDefault);
  settings.lock_wait = Setting(environment, "ZELM_LOCK_WAIT", kLockWaitByDefault);
  // ParseSeconds never gives a negative value, so the lower bound only catches zero. 86,400 s
  // passes; 86,401 s does not.
  settings.caller_stall =
      Setting(environment, "ZELM_CALLER_STALL", kCallerStallByDefault);
  // A day at most: beyond that the figure is a typing error, not a wish.
  if (settings.caller_stall <= milliseconds(0) ||
      settings.caller_stall > std::chrono::hours(24)) {
    settings.caller_stall = kCallerStallByDefault;
  }
  return settings;
}

}  // namespace zelm
