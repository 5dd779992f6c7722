/*
 * Turns the door options at the front of zelmor's arguments into environment words and merges
 * those into an environment. ParseDoorOptions walks the arguments from the front and stops at the
 * first word whose name is not one of the four options. It takes each value either after '=' in
 * the same word or from the next word. --port goes to `port`, and the other options go through
 * WordFor. WithEnvironmentWords then lays the words over an existing environment by name, and
 * PortWord builds the word that maps a port address to a place.
 */
#include "tester/door_options.h"

#include <cstdio>
#include <string_view>

#include "platform/dos_text.h"

namespace zelm {
namespace {

// The text before the first '=', or the whole word when it has none (substr clamps npos), so
// "--drive=Z=/" gives "--drive".
std::string_view NameOf(std::string_view word) { return word.substr(0, word.find('=')); }

// The environment word for option `name` with `value`; empty with `error`
// set when the value cannot be one.
std::string WordFor(std::string_view name, const std::string& value, std::string* error) {
  if (name == "--drop") return "ZELM_DROP_FILE=" + value;
  if (name == "--drive") {
    // The value needs at least a letter, an '=' and one character of directory: "c=/srv/bbs"
    // passes, but "/srv/bbs" and "c=" do not.
    if (value.size() < 3 || !IsAsciiLetter(value[0]) || value[1] != '=') {
      *error = "--drive wants a letter and a directory: --drive C=/srv/bbs";
      return "";
    }
    const char letter = AsciiUpper(value[0]);
    // substr(1) keeps the "=DIR" part, so "c=/srv/bbs" becomes "ZELM_DRIVE_C=/srv/bbs".
    return std::string("ZELM_DRIVE_") + letter + value.substr(1);
  }
  // --env
  const size_t equals = value.find('=');
  // A leading '=' ("=x") leaves no name and is refused. An empty value after the name ("UNZIP=")
  // is accepted.
  if (equals == 0 || equals == std::string::npos) {
    *error = "--env wants NAME=VALUE";
    return "";
  }
  return value;
}

}  // namespace

DoorOptions ParseDoorOptions(const std::vector<std::string>& arguments) {
  DoorOptions options;
  size_t i = 0;
  while (i < arguments.size()) {
    const std::string& word = arguments[i];
    const std::string_view name = NameOf(word);
    if (name != "--drive" && name != "--drop" && name != "--port" && name != "--env")
      break;
    std::string value;
    // A name shorter than its word means the value follows '=' in the same word. Otherwise the
    // next argument is taken, and ++i steps past it.
    if (name.size() < word.size()) {
      value = word.substr(name.size() + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    ++i;
    // This also catches an option that is the last argument, and "--drop=". An error return leaves
    // `consumed` at 0.
    if (value.empty()) {
      options.error = std::string(name) + " needs a value";
      return options;
    }
    if (name == "--port") {
      options.port = value;
      continue;
    }
    std::string word_for = WordFor(name, value, &options.error);
    if (!options.error.empty()) return options;
    options.environment_words.push_back(std::move(word_for));
  }
  // For example, four options given with separate values give 8.
  options.consumed = i;
  return options;
}

std::vector<std::string> WithEnvironmentWords(std::vector<std::string> strings,
                                              const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    bool replaced = false;
    // Every string of that name is overwritten, not just the first.
    for (std::string& existing : strings) {
      if (NameOf(existing) == NameOf(word)) {
        existing = word;
        replaced = true;
      }
    }
    if (!replaced) strings.push_back(word);
  }
  return strings;
}

std::string PortWord(uint16_t address, const std::string& where) {
  char hex[8];
  // The address is written in uppercase hex with no leading zeros, so 0x3F8 gives "3F8". Eight
  // bytes hold the widest case, "FFFF" plus the terminator.
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(address));
  return "ZELM_PORT_" + std::string(hex) + "=" + where;
}

}  // namespace zelm
