/*
 * Splits a command line into its leading option words and the operands after them, checking each
 * option against the caller's table of rules. The first unknown name, missing value or unwanted
 * value ends the walk with the error text set and operands left empty; options read before it stay
 * in the split.
 */
#include "platform/option_words.h"

namespace zelm {
namespace {

bool IsOptionWord(std::string_view word) { return word.starts_with("--"); }

const OptionRule* FindOption(std::span<const OptionRule> known, std::string_view name) {
  for (const OptionRule& rule : known) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

std::string UnknownOption(std::string_view word) {
  // --help and --version are answered only as the sole word.
  if (word == "--help" || word == "--version") {
    return std::string(word) + " stands alone, with no other word";
  }
  return "unknown option " + std::string(word);
}

}  // namespace

OptionSplit SplitOptionWords(std::span<const std::string> words,
                             std::span<const OptionRule> known) {
  OptionSplit split;
  size_t i = 0;
  for (; i < words.size() && IsOptionWord(words[i]); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      ++i;
      break;
    }
    // The name ends at the first '=', so "--drop=/n/a=b" gives name "--drop" and value "/n/a=b";
    // with no '=' the whole word is the name.
    const size_t equals = word.find('=');
    const std::string_view name = std::string_view(word).substr(0, equals);
    const OptionRule* rule = FindOption(known, name);
    if (rule == nullptr) {
      split.error = UnknownOption(name);
      return split;
    }
    OptionWord option{std::string(name), ""};
    if (rule->takes_value && equals != std::string::npos) {
      option.value = word.substr(equals + 1);
    } else if (rule->takes_value) {
      if (i + 1 == words.size()) {
        split.error = "option " + word + " needs a value";
        return split;
      }
      // The next word is taken as the value whatever it begins with, so "--drop --quiet" gives
      // --drop the value "--quiet".
      option.value = words[++i];
    } else if (equals != std::string::npos) {
      split.error = "option " + option.name + " takes no value";
      return split;
    }
    split.options.push_back(std::move(option));
  }
  split.operands.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  return split;
}

}  // namespace zelm
