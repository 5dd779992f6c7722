// A program runner that starts nothing: it records every call and answers
// through a function the test sets, which may also act out side effects of
// the "child" (create files in a fake file system, say).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_runner.h"

namespace zelm {

struct ProgramCall {
  enum class Kind { kProgram, kCommand };
  Kind kind = Kind::kProgram;
  std::string name;      // RunProgram's program name; empty for RunCommand
  std::string text;      // the argument text, or the whole command text
  std::string snapshot;  // what `snapshot` returned at the call ("" without one)
  bool operator==(const ProgramCall&) const = default;
};

class FakeProgramRunner : public ProgramRunner {
 public:
  // Like the real runner, an argument text over 126 characters is refused
  // with 0FFFFh before `answer` is asked (the call is still recorded). A
  // command text over 124 characters would stop the real program; here it
  // fails the test and gives 0FFFFh.
  uint16_t RunProgram(std::string_view name, std::string_view argument_text) override;
  uint16_t RunCommand(std::string_view command_text) override;

  // The result of each call that gets through; 0 when not set.
  std::function<uint16_t(const ProgramCall&)> answer;
  // Taken at every call, e.g. whether output is hidden or which directory is
  // current: the state the child would have seen.
  std::function<std::string()> snapshot;

  const std::vector<ProgramCall>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  uint16_t Answer(ProgramCall call);

  std::vector<ProgramCall> calls_;
};

}  // namespace zelm
