// Starting outside programs the DOS way, without any shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

inline constexpr uint16_t kProgramNotStarted = 0xFFFF;
// The result of a child killed for running out of time: 0100h + SIGKILL.
inline constexpr uint16_t kProgramTimedOut = 0x100 + 9;

// Takes what a child writes to its standard output and error, so that it
// never reaches a terminal raw.
class ChildOutputSink {
 public:
  virtual ~ChildOutputSink() = default;
  // Some bytes, as the child wrote them (any bytes at all).
  virtual void ChildWrote(std::string_view bytes) = 0;
  // True when the bytes would only be thrown away: the child may then write
  // to nowhere directly, and nobody has to read them.
  virtual bool DiscardsAll() const { return false; }
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Looks `name` up (as given, +.COM, +.EXE; then along PATH), starts it with
  // `argument_text` as its command tail (split into words, DOS paths rewritten
  // to host paths) in the current DOS directory, standard input /dev/null, and
  // waits. Exit code n gives n, a signal s gives 0100h + s, a child that ran
  // out of time kProgramTimedOut, anything that could not start 0FFFFh.
  virtual uint16_t RunProgram(std::string_view name, std::string_view argument_text) = 0;
  // The built-in command interpreter: words as above, with <file, >file and
  // >>file redirections; the first word is started like RunProgram. An
  // interpreter that cannot start at all is a fatal stop (76).
  virtual uint16_t RunCommand(std::string_view command_text) = 0;

  // While a sink is set, the children's handles 1 and 2 go to it (a >file
  // redirection still takes handle 1); nullptr hands them on as they stand.
  virtual void SetOutputSink(ChildOutputSink* /*sink*/) {}
  // Whether the last child was killed because it ran out of time.
  virtual bool LastRunTimedOut() const { return false; }
};

// Splitting of a command tail and rewriting of the DOS paths in it; pure so
// that it can be tested on tables. `to_host` maps a DOS path to a host path,
// or returns "" when it cannot (unmapped drive): then the word passes as is.
std::vector<std::string> SplitCommandTail(
    std::string_view tail, const std::function<std::string(std::string_view)>& to_host);

}  // namespace zelm
