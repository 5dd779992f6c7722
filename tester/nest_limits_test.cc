/*
 * Checks NestLimitsFrom against a table of environments, each with the four limits it should give:
 * nothing set, everything set, a zero depth, malformed values, and an over-large depth.
 */
#include "tester/nest_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelm {
namespace {

struct LimitsCase {
  std::vector<std::string> environment;
  int depth;
  uint64_t bytes;
  uint64_t entries;
  int64_t seconds;
};

TEST(NestLimitsFrom, TakesPlainNumbersAndKeepsTheDefaultsOtherwise) {
  // Zero is a plain number and is taken; the malformed case keeps every default, and 99999 is
  // clamped to 1000.
  const std::vector<LimitsCase> cases = {
      {{}, 8, 4096ull << 20, 100000, 600},
      {{"ZELM_NEST_DEPTH=3", "ZELM_NEST_MBYTES=10", "ZELM_NEST_ENTRIES=50",
        "ZELM_NEST_SECONDS=30"},
       3,
       10ull << 20,
       50,
       30},
      {{"ZELM_NEST_DEPTH=0"}, 0, 4096ull << 20, 100000, 600},
      {{"ZELM_NEST_DEPTH=-1", "ZELM_NEST_MBYTES=1e3",
        "ZELM_NEST_ENTRIES=", "ZELM_NEST_SECONDS= 5"},
       8,
       4096ull << 20,
       100000,
       600},
      {{"ZELM_NEST_DEPTH=99999"}, 1000, 4096ull << 20, 100000, 600},
  };
  for (const LimitsCase& c : cases) {
    const NestLimits limits = NestLimitsFrom(Environment(c.environment));
    // The environment is printed with each failure so the failing case can be told apart.
    const std::string shown = ::testing::PrintToString(c.environment);
    EXPECT_EQ(limits.depth, c.depth) << shown;
    EXPECT_EQ(limits.bytes, c.bytes) << shown;
    EXPECT_EQ(limits.entries, c.entries) << shown;
    EXPECT_EQ(limits.seconds, c.seconds) << shown;
  }
}

}  // namespace
}  // namespace zelm
