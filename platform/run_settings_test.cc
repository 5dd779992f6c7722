/*
 * Table tests of ParseSeconds, then of ReadRunSettings on Environment objects built from
 * NAME=value strings. Missing and malformed values fall back to their defaults, zero turns off the
 * two limits but never the caller stall, and fractions reach millisecond precision.
 */
#include "platform/run_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelm {
namespace {

TEST(ParseSecondsTest, TakesDigitsWithAnOptionalFraction) {
  struct Case {
    std::string_view text;
    std::optional<milliseconds> expected;
  };
  // "0.0005" gives 0 because only three fraction digits count. "999999999" is the largest whole
  // part taken, and "1000000000" has ten digits. A leading space, a sign, a unit or an exponent
  // all fail the digit check.
  const Case cases[] = {
      {"0", milliseconds(0)},
      {"45", milliseconds(45'000)},
      {"0.25", milliseconds(250)},
      {"1.5", milliseconds(1'500)},
      {"0.0005", milliseconds(0)},
      {"0.1239", milliseconds(123)},
      {"999999999", milliseconds(999'999'999'000)},
      {"", std::nullopt},
      {"1000000000", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"ten", std::nullopt},
      {"5s", std::nullopt},
      {"1e3", std::nullopt},
      {"nan", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSeconds(c.text), c.expected) << "\"" << c.text << "\"";
  }
}

TEST(ReadRunSettingsTest, DefaultsWhenMissingOrMalformed) {
  // PATH is set but no ZELM name is, so Setting returns every fallback.
  RunSettings none = ReadRunSettings(Environment({"PATH=/usr/bin"}));
  EXPECT_EQ(none.child_time_limit, kChildTimeLimitByDefault);
  EXPECT_EQ(none.lock_wait, kLockWaitByDefault);
  EXPECT_EQ(none.caller_stall, kCallerStallByDefault);

  // Each value fails ParseSeconds in a different way: a sign, a unit, letters only.
  RunSettings bad = ReadRunSettings(Environment(
      {"ZELM_CHILD_TIMEOUT=-1", "ZELM_LOCK_WAIT=1m", "ZELM_CALLER_STALL=nan"}));
  EXPECT_EQ(bad.child_time_limit, kChildTimeLimitByDefault);
  EXPECT_EQ(bad.lock_wait, kLockWaitByDefault);
  EXPECT_EQ(bad.caller_stall, kCallerStallByDefault);
}

TEST(ReadRunSettingsTest, ZeroMeansNoneForLimitsButNeverForTheStall) {
  RunSettings zero = ReadRunSettings(
      Environment({"ZELM_CHILD_TIMEOUT=0", "ZELM_LOCK_WAIT=0", "ZELM_CALLER_STALL=0"}));
  EXPECT_EQ(zero.child_time_limit, milliseconds(0));
  EXPECT_EQ(zero.lock_wait, milliseconds(0));
  EXPECT_EQ(zero.caller_stall, kCallerStallByDefault);

  RunSettings set = ReadRunSettings(Environment(
      {"ZELM_CHILD_TIMEOUT=0.2", "ZELM_LOCK_WAIT=12", "ZELM_CALLER_STALL=0.25"}));
  EXPECT_EQ(set.child_time_limit, milliseconds(200));
  EXPECT_EQ(set.lock_wait, milliseconds(12'000));
  EXPECT_EQ(set.caller_stall, milliseconds(250));

  // One second past a day is refused: 86,401,000 ms exceeds 24 hours.
  EXPECT_EQ(ReadRunSettings(Environment({"ZELM_CALLER_STALL=86401"})).caller_stall,
            kCallerStallByDefault);
}

TEST(ReadRunSettingsTest, CallerStallFromTheEnvironment) {
  struct Case {
    std::vector<std::string> environment;
    milliseconds stall;
  };
  // An empty value reaches ParseSeconds and fails on its empty whole part, while a missing
  // variable never gets there. Both give the 30 s default.
  const Case cases[] = {
      {{}, milliseconds(30'000)},
      {{"ZELM_CALLER_STALL=5"}, milliseconds(5'000)},
      {{"ZELM_CALLER_STALL=0.25"}, milliseconds(250)},
      {{"ZELM_CALLER_STALL="}, milliseconds(30'000)},
      {{"ZELM_CALLER_STALL=0"}, milliseconds(30'000)},
      {{"ZELM_CALLER_STALL=-3"}, milliseconds(30'000)},
      {{"ZELM_CALLER_STALL=5s"}, milliseconds(30'000)},
      {{"ZELM_CALLER_STALL=nan"}, milliseconds(30'000)},
      {{"ZELM_CALLER_STALL=1e30"}, milliseconds(30'000)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadRunSettings(Environment(c.environment)).caller_stall, c.stall)
        << testing::PrintToString(c.environment);
    // MicrosOf only rescales: 250 ms becomes 250,000 µs.
    EXPECT_EQ(MicrosOf(c.stall), c.stall.count() * 1000);
  }
}

}  // namespace
}  // namespace zelm
