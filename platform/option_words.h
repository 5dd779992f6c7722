// Option words on a command line: words that begin with "--". A mistyped
// option must be refused, never taken for a directory or a file name (a
// program that then found nothing to do would look like one that passed).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// Exit status of a command line that was not understood.
inline constexpr int kExitUsage = 2;

struct OptionRule {
  std::string_view name;     // "--drop"
  bool takes_value = false;  // "--drop FILE" or "--drop=FILE"
};

struct OptionWord {
  std::string name;   // as in its OptionRule
  std::string value;  // empty for an option without one
};

struct OptionSplit {
  std::vector<OptionWord> options;    // in command-line order
  std::vector<std::string> operands;  // every word after the options
  std::string error;                  // empty when every option was known
};

// Options come first: they are read up to the first word that is not one,
// or up to "--", which is dropped. Every word after that is an operand
// whatever it begins with, since upload names come from callers.
OptionSplit SplitOptionWords(std::span<const std::string> words,
                             std::span<const OptionRule> known);

}  // namespace zelm
