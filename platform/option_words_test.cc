/*
 * Checks SplitOptionWords against a table of command lines, each with the options it should yield
 * as "name=value" strings, its operands and its error text, and once more with an empty rule
 * table.
 */
#include "platform/option_words.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zelm {
namespace {

// --drop takes a value and --quiet does not, so the table can reach both a missing value and an
// unwanted one.
constexpr std::array<OptionRule, 2> kKnown = {{{"--drop", true}, {"--quiet", false}}};

struct SplitCase {
  std::vector<std::string> words;
  std::vector<std::string> options;  // "name=value" each
  std::vector<std::string> operands;
  std::string error;
};

TEST(OptionWordsTest, OptionsComeFirstAndUnknownOnesAreRefused) {
  const SplitCase cases[] = {
      {{}, {}, {}, ""},
      {{"C:\\BBS", "GAME.ZIP"}, {}, {"C:\\BBS", "GAME.ZIP"}, ""},
      {{"--drop", "/n/DOOR.SYS", "C:\\BBS"}, {"--drop=/n/DOOR.SYS"}, {"C:\\BBS"}, ""},
      {{"--drop=/n/a=b", "--quiet", "C:\\BBS"},
       {"--drop=/n/a=b", "--quiet="},
       {"C:\\BBS"},
       ""},
      // After the first operand every word is an operand: upload names come
      // from callers and may begin with "--".
      {{"C:\\BBS", "--hepl", "--drop"}, {}, {"C:\\BBS", "--hepl", "--drop"}, ""},
      {{"--", "--odd-dir", "X"}, {}, {"--odd-dir", "X"}, ""},
      {{"--quiet", "--", "--"}, {"--quiet="}, {"--"}, ""},
      // A single dash is no option word.
      {{"-h"}, {}, {"-h"}, ""},
      {{"--hepl"}, {}, {}, "unknown option --hepl"},
      {{"--quiet", "--hepl=1", "C:\\BBS"}, {}, {}, "unknown option --hepl"},
      {{"--DROP", "x"}, {}, {}, "unknown option --DROP"},
      {{"--help", "C:\\BBS"}, {}, {}, "--help stands alone, with no other word"},
      {{"--version", "--help"}, {}, {}, "--version stands alone, with no other word"},
      {{"--drop"}, {}, {}, "option --drop needs a value"},
      {{"--quiet=yes"}, {}, {}, "option --quiet takes no value"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const OptionSplit split = SplitOptionWords(c.words, kKnown);
    EXPECT_EQ(split.error, c.error);
    // After an error only the message is compared, since options read before it may still be in
    // the split.
    if (!c.error.empty()) continue;
    std::vector<std::string> options;
    for (const OptionWord& option : split.options) {
      // An option with no value prints with a trailing '=', as "--quiet=" in the table.
      options.push_back(option.name + "=" + option.value);
    }
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(split.operands, c.operands);
  }
}

// With an empty rule table the very first option word is already an error.
TEST(OptionWordsTest, WithNoKnownOptionEveryOptionWordIsUnknown) {
  const std::vector<std::string> words = {"--config", "x"};
  EXPECT_EQ(SplitOptionWords(words, {}).error, "unknown option --config");
}

}  // namespace
}  // namespace zelm
