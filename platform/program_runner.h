// Starting outside programs the DOS way, without any shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

inline constexpr uint16_t kProgramNotStarted = 0xFFFF;

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Looks `name` up (as given, +.COM, +.EXE; then along PATH), starts it with
  // `argument_text` as its command tail (split into words, DOS paths rewritten
  // to host paths) in the current DOS directory, standard input /dev/null, and
  // waits. Exit code n gives n, a signal s gives 0100h + s, anything that
  // could not start (not found, tail over 126 characters) 0FFFFh.
  virtual uint16_t RunProgram(std::string_view name, std::string_view argument_text) = 0;
  // The built-in command interpreter: words as above, with <file, >file and
  // >>file redirections; the first word is started like RunProgram. A text
  // over 124 characters is a fatal stop (75); an interpreter that cannot
  // start, 76.
  virtual uint16_t RunCommand(std::string_view command_text) = 0;
};

// Splitting of a command tail and rewriting of the DOS paths in it; pure so
// that it can be tested on tables. `to_host` maps a DOS path to a host path,
// or returns "" when it cannot (unmapped drive): then the word passes as is.
std::vector<std::string> SplitCommandTail(
    std::string_view tail, const std::function<std::string(std::string_view)>& to_host);

}  // namespace zelm
