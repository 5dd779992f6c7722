/*
 * Turns zelmcheck's argument words into CheckOptions in one left-to-right pass: each word is a
 * file, a watched directory, or an option looked up in kOptions, with its value taken after "=" or
 * from the next word. Two flags carry state across words: after --watch bare words are directories
 * until the next option, and after "--" every word is a file. Environment lookups then fill the
 * configuration and work base, and final checks refuse options that do not go together. An error
 * inside the loop returns at once with what was set so far.
 */
#include "checker/options.h"

namespace zelm {
namespace {

enum class Takes { kNothing, kValue };

struct KnownOption {
  std::string_view name;
  Takes takes;
};

// A name not listed here is an unknown option; kValue entries take "--name=VALUE" or "--name
// VALUE".
constexpr KnownOption kOptions[] = {
    {"--config", Takes::kValue},   {"--work-base", Takes::kValue},
    {"--bad-dir", Takes::kValue},  {"--good-dir", Takes::kValue},
    {"--log", Takes::kValue},      {"--in", Takes::kValue},
    {"--banner", Takes::kNothing}, {"--json", Takes::kNothing},
    {"--help", Takes::kNothing},   {"--version", Takes::kNothing},
    {"--watch", Takes::kValue},    {"--state", Takes::kValue},
};

const KnownOption* FindOption(std::string_view name) {
  for (const KnownOption& known : kOptions) {
    if (known.name == name) return &known;
  }
  return nullptr;
}

// An empty directory leaves the name alone, and a trailing slash is not doubled, so "/bbs/up/" and
// "/bbs/up" both give "/bbs/up/A.ZIP".
std::string JoinName(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A name after --in must stay in DIR: one path component, never "." or
// "..", so that no caller-made name can reach another directory.
bool IsOneComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos;
}

}  // namespace

ParsedOptions ParseCheckArguments(
    const std::vector<std::string>& words,
    const std::function<std::optional<std::string>(std::string_view)>& lookup) {
  ParsedOptions parsed;
  CheckOptions& o = parsed.options;
  std::optional<std::string> in_dir;
  bool watching = false;  // the words after --watch are directories
  // Set by "--" and never cleared, so every later word is a file.
  bool only_files = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A word is no option after "--", when shorter than two characters, or when it lacks a leading
    // "--"; a lone "-" therefore is a file.
    if (only_files || word.size() < 2 || word.compare(0, 2, "--") != 0) {
      // A single-dash word such as "-x.zip" is refused unless "--" came before it.
      if (!only_files && word.size() > 1 && word[0] == '-') {
        parsed.error = "unknown option " + word + " (a file named so goes after --)";
        return parsed;
      }
      // After "--", only_files wins over watching, so bare words become files again.
      if (watching && !only_files) {
        o.watch_dirs.push_back(word);
      } else {
        // Once --in has appeared it stays in force for all later names, "--" included; each must
        // be one component before it is joined.
        if (in_dir && !IsOneComponent(word)) {
          parsed.error = "--in takes names in DIR, not paths: " + word;
          return parsed;
        }
        o.files.push_back(in_dir ? JoinName(*in_dir, word) : word);
      }
      continue;
    }
    if (word == "--") {
      only_files = true;
      continue;
    }
    // For "--log=/z.log" the name is "--log"; with no "=", npos makes substr take the whole word.
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const KnownOption* option = FindOption(name);
    if (option == nullptr) {
      parsed.error = "unknown option " + name;
      return parsed;
    }
    std::string value;
    if (option->takes == Takes::kValue) {
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < words.size()) {
        // The next word is taken as the value whatever it looks like, so "--log --json" sets the
        // log path to "--json".
        value = words[++i];
      } else {
        parsed.error = name + " needs a value";
        return parsed;
      }
      // Both forms refuse an empty value, "--log=" as well as an empty next word.
      if (value.empty()) {
        parsed.error = name + " needs a value";
        return parsed;
      }
    } else if (equals != std::string::npos) {
      parsed.error = name + " takes no value";
      return parsed;
    }
    // A repeated option overwrites the earlier value, except --watch, which appends each
    // directory.
    if (name == "--config") o.config_path = value;
    if (name == "--work-base") o.work_base = value;
    if (name == "--bad-dir") o.bad_dir = value;
    if (name == "--good-dir") o.good_dir = value;
    if (name == "--log") o.log_path = value;
    // Any option other than --watch ends the run of watched directories, so in "--watch /a /b
    // --bad-dir /bad" only /a and /b are watched.
    watching = name == "--watch";
    if (name == "--watch") o.watch_dirs.push_back(value);
    if (name == "--state") o.state_path = value;
    // A later --in replaces the directory only for the names after it.
    if (name == "--in") in_dir = value;
    if (name == "--banner") o.banner = true;
    if (name == "--json") o.json = true;
    if (name == "--help") o.help = true;
    if (name == "--version") o.version = true;
  }
  // Order of precedence: the option, then the environment variable, then the built-in default; an
  // empty environment value counts as unset.
  if (o.config_path.empty()) {
    o.config_path = lookup("ZELMOR_CONFIG").value_or("");
    if (o.config_path.empty()) o.config_path = std::string(kDefaultConfigPath);
  }
  if (o.work_base.empty()) {
    o.work_base = lookup("TMPDIR").value_or("");
    if (o.work_base.empty()) o.work_base = "/tmp";
  }
  // Help and version skip every check below, so they need no file.
  if (o.help || o.version) return parsed;
  // Each watch-mode check overwrites error, so the last one that applies is the one reported; the
  // no-file check below is never reached here.
  if (!o.watch_dirs.empty()) {
    if (o.bad_dir.empty()) parsed.error = "--watch needs --bad-dir";
    if (!o.files.empty()) parsed.error = "--watch names directories, not uploads";
    if (!o.good_dir.empty() || o.banner) {
      parsed.error =
          "--watch leaves passing uploads where they are (no --good-dir, --banner)";
    }
    return parsed;
  }
  if (!o.state_path.empty()) parsed.error = "--state goes with --watch";
  // When both apply, "no upload named" overwrites the --state error.
  if (o.files.empty()) parsed.error = "no upload named";
  return parsed;
}

std::string UsageText() {
  return "Usage: zelmcheck [options] FILE...\n"
         "       zelmcheck [options] --in DIR NAME...\n"
         "       zelmcheck [options] --watch DIR... --bad-dir DIR [--state FILE]\n"
         "Tests uploads with the archivers and the scanner of a zelmor.cfg.\n"
         "\n"
         "  --config FILE    the configuration (default $ZELMOR_CONFIG, else\n"
         "                   /etc/zelmor/zelmor.cfg)\n"
         "  --in DIR         the names that follow lie in DIR\n"
         "  --bad-dir DIR    move a rejected upload into DIR\n"
         "  --good-dir DIR   move a passing upload into DIR\n"
         "  --banner         stamp the configured banner into a passing ZIP or ARJ\n"
         "  --json           one JSON object per upload on standard output\n"
         "  --log FILE       append zelmor's log lines to FILE\n"
         "  --watch DIR...   check every file that arrives in the DIRs, until\n"
         "                   stopped; rejected ones go to --bad-dir\n"
         "  --state FILE     the watcher's stamp of what it saw (default\n"
         "                   .zelmcheck-watch in the bad directory)\n"
         "  --work-base DIR  where the private work directory is made\n"
         "                   (default $TMPDIR, else /tmp)\n"
         "  --help, --version\n"
         "  --               every word after it is a file\n"
         "\n"
         "Exit status: 0 every upload passed, 1 at least one was rejected,\n"
         "2 usage, configuration or system error, or an upload not tested.\n";
}

}  // namespace zelm
