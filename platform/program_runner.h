// Starting outside programs the DOS way, without any shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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

// What a child may touch beyond reading, for a host that can confine its
// children. Paths are DOS paths, as the steps know them. A child handles
// strangers' bytes (an archiver parsing a hostile archive), so it gets only
// what its step needs.
struct ChildRules {
  // Beneath these the child may create, write, remove and rename files and
  // directories (never FIFOs, sockets or devices). The run's private TMPDIR
  // is always added.
  std::vector<std::string> writable;
  // The board's own directories: nothing beneath them is ever run.
  std::vector<std::string> board;
  // Whether it may open or accept TCP connections (a scanner may talk to a
  // clamd on another machine; an archiver has no reason to).
  bool network = false;
};

// One program start.
struct ProgramCall {
  // kProgram looks `program` up and hands it `text` as its command tail;
  // kCommand is the built-in command interpreter on `text`: words, with
  // <file, >file and >>file, the first word started like a program.
  enum class Form { kProgram, kCommand };
  Form form = Form::kProgram;
  std::string program;  // kProgram only
  std::string text;
  // DOS directory the child starts in; empty: the current DOS directory.
  std::string directory;
  // Where its handles 1 and 2 go (a >file redirection still takes handle
  // 1); nullptr hands them on as they stand.
  ChildOutputSink* output = nullptr;
  // How long it may run; nothing: the runner's own limit; zero: no limit.
  std::optional<std::chrono::milliseconds> time_limit;
  ChildRules rules;
};

struct ProgramResult {
  // Exit code n gives n, a signal s gives 0100h + s, a child that ran out of
  // time kProgramTimedOut, anything that could not start 0FFFFh.
  uint16_t word = kProgramNotStarted;
  bool timed_out = false;
  // What the log should hear about how the child was confined (a rule
  // narrowed around a board directory, a child that could not be confined).
  std::vector<std::string> notes;
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // kProgram: looks the program up (as given, +.COM, +.EXE; then along
  // PATH), splits the command tail into words (DOS paths rewritten to host
  // paths), standard input /dev/null, and waits. kCommand: as above, with
  // the redirections; an interpreter that cannot start at all is a fatal
  // stop (76).
  virtual ProgramResult Run(const ProgramCall& call) = 0;
};

// The two usual calls, for steps that need nothing else.
inline ProgramCall ProgramCallFor(std::string_view program,
                                  std::string_view argument_text) {
  ProgramCall call;
  call.program = std::string(program);
  call.text = std::string(argument_text);
  return call;
}
inline ProgramCall CommandCallFor(std::string_view command_text) {
  ProgramCall call;
  call.form = ProgramCall::Form::kCommand;
  call.text = std::string(command_text);
  return call;
}

// Splitting of a command tail and rewriting of the DOS paths in it; pure so
// that it can be tested on tables. `to_host` maps a DOS path to a host path,
// or returns "" when it cannot (unmapped drive): then the word passes as is.
std::vector<std::string> SplitCommandTail(
    std::string_view tail, const std::function<std::string(std::string_view)>& to_host);

}  // namespace zelm
