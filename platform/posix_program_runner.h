// Program start on a Linux host: DOS look-up through the drive map, argv
// words from the command tail, posix_spawn; never a shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_confinement.h"
#include "platform/clock.h"
#include "platform/dos_filesystem.h"
#include "platform/drive_table.h"
#include "platform/environment.h"
#include "platform/program_runner.h"
#include "platform/run_settings.h"

namespace zelm {

inline constexpr int kExitInterpreterNotStarted = 76;
// How the children are set up beyond their call: confined or not, the
// run's private temporary directory (empty: TMPDIR as the host has it), and
// how long each may run when its call does not say (zero: no limit).
struct ChildSetup {
  ConfinementStatus confinement{ConfineMode::kOff, 0};
  std::string tmpdir;
  std::chrono::milliseconds time_limit = kChildTimeLimitByDefault;
};

class PosixProgramRunner : public ProgramRunner {
 public:
  // All four must outlive the runner. PATH is read from `environment` in
  // DOS form at every look-up; `clock` times the children.
  PosixProgramRunner(DosFileSystem& fs, const Environment& environment,
                     const DriveTable& drives, Clock& clock, ChildSetup setup = {});

  // Every child starts in a session of its own, with no controlling
  // terminal: whatever it asks on /dev/tty fails at once. When its time is
  // up its whole process group is killed and its result is kProgramTimedOut.
  // Its environment is the host's with PATH made of the programs' own
  // cleaned list of absolute directories, and TMPDIR the run's own. When
  // confinement is active it gets only what `call.rules` allow (see
  // platform/child_confinement.h); a child that cannot be confined then
  // does not start.
  ProgramResult Run(const ProgramCall& call) override;

  // How long each child may run; zero: no limit.
  void SetTimeLimit(std::chrono::milliseconds limit) { setup_.time_limit = limit; }

  // The host path of the program that `name` starts, or nothing. A name
  // with a drive or directory part is tried as given (relative to the
  // current DOS directory); a bare name is looked for along PATH only, never
  // in the current directory, which for the tester holds uploaded files.
  // Each try adds .COM, then .EXE to a name without extension. Only
  // executable regular files count, after following links.
  std::optional<std::string> FindProgram(std::string_view name) const;

 private:
  enum class Start { kStarted, kNoProcess, kNotStarted };
  struct Child {
    std::string program;             // host path
    std::vector<std::string> words;  // argv[1] onwards
    int input_fd = -1;               // -1: /dev/null
    int output_fd = -1;              // -1: inherited handle 1
  };
  struct Watch {
    ChildOutputSink* sink = nullptr;
    int64_t time_limit_ms = 0;  // 0: none
    bool timed_out = false;
  };

  std::optional<std::string> FindForms(const std::string& dos_name) const;
  std::string ToHost(std::string_view dos_path) const;
  std::string CurrentHostDirectory() const;
  // The command interpreter's words and redirections; false when they
  // name a file that cannot be opened or an operator without a file.
  bool CommandChild(std::string_view command_text, Child* child, int* input, int* output,
                    bool* nothing_to_run);
  // Runs the child to its end; `result` is its result word when started.
  Start Spawn(const Child& child, const ProgramCall& call, Watch& watch,
              std::vector<std::string>* notes, uint16_t* result);
  struct KnownRuleset {
    ChildRuleset ruleset;
    std::vector<std::string> notes;  // for the log, at every start
  };
  // The rule set for `call` starting `program`; notes for the log.
  const ChildRuleset& RulesetFor(const ProgramCall& call, const std::string& program,
                                 std::vector<std::string>* notes);
  KnownRuleset BuildRuleset(const ProgramCall& call, const std::string& program);
  // Waits for child `pid`, handing what it writes on `output` (-1: none) to
  // the sink, and ends its group when its time is up. The result word.
  uint16_t Wait(int pid, int output, Watch& watch);

  DosFileSystem& fs_;
  const Environment& environment_;
  const DriveTable& drives_;
  Clock& clock_;
  ChildSetup setup_;
  std::vector<std::string> child_environment_;
  // Rule sets already built, by what the calls asked for.
  std::map<std::string, KnownRuleset> rulesets_;
};

}  // namespace zelm
