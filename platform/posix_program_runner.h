// Program start on a Linux host: DOS look-up through the drive map, argv
// words from the command tail, posix_spawn; never a shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_filesystem.h"
#include "platform/drive_table.h"
#include "platform/environment.h"
#include "platform/program_runner.h"

namespace zelm {

inline constexpr size_t kMaxArgumentText = 126;
inline constexpr size_t kMaxCommandText = 124;
inline constexpr int kExitCommandTooLong = 75;
inline constexpr int kExitInterpreterNotStarted = 76;

class PosixProgramRunner : public ProgramRunner {
 public:
  // All three must outlive the runner. PATH is read from `environment` in
  // DOS form at every look-up.
  PosixProgramRunner(DosFileSystem& fs, const Environment& environment,
                     const DriveTable& drives);

  uint16_t RunProgram(std::string_view name, std::string_view argument_text) override;
  uint16_t RunCommand(std::string_view command_text) override;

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

  std::optional<std::string> FindForms(const std::string& dos_name) const;
  std::string ToHost(std::string_view dos_path) const;
  std::string CurrentHostDirectory() const;
  // Runs the child to its end; `result` is its result word when started.
  Start Spawn(const Child& child, uint16_t* result) const;

  DosFileSystem& fs_;
  const Environment& environment_;
  const DriveTable& drives_;
};

}  // namespace zelm
