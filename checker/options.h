// zelmcheck's command line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

inline constexpr std::string_view kDefaultConfigPath = "/etc/zelmor/zelmor.cfg";

struct CheckOptions {
  std::vector<std::string> files;  // host paths, as named (after --in: joined)
  std::string config_path;
  std::string work_base;
  std::string bad_dir;                  // empty: a rejected upload stays where it is
  std::string good_dir;                 // empty: a passing upload stays where it is
  std::string log_path;                 // empty: no log
  std::vector<std::string> watch_dirs;  // --watch: the directories to watch
  std::string state_path;               // --state: the watcher's stamp
  bool banner = false;
  bool json = false;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  CheckOptions options;
  std::string error;  // a usage error; empty when the words were understood
};

// `lookup` gives an environment variable (ZELMOR_CONFIG, TMPDIR) or nothing.
// Options may come in any order, as --name VALUE or --name=VALUE; "--in DIR"
// makes the names after it (up to the next option) names in DIR; after "--"
// every word is a file.
ParsedOptions ParseCheckArguments(
    const std::vector<std::string>& words,
    const std::function<std::optional<std::string>(std::string_view)>& lookup);

std::string UsageText();

}  // namespace zelm
