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

// One call as the fake saw it.
struct RecordedCall {
  enum class Kind { kProgram, kCommand };
  Kind kind = Kind::kProgram;
  std::string name;      // the program's name; empty for a command
  std::string text;      // the argument text, or the whole command text
  std::string snapshot;  // what `snapshot` returned at the call ("" without one)
  bool operator==(const RecordedCall&) const = default;
};

class FakeProgramRunner : public ProgramRunner {
 public:
  ProgramResult Run(const ProgramCall& call) override;

  // The result of each call; 0 when not set.
  std::function<uint16_t(const RecordedCall&)> answer;
  // Taken at every call, e.g. whether output is hidden or which directory is
  // current: the state the child would have seen.
  std::function<std::string()> snapshot;
  // What the "child" writes to its standard output; it reaches the call's
  // sink when it has one (and nowhere otherwise).
  std::function<std::string(const RecordedCall&)> output;
  // Whether the "child" runs out of time; its result is then
  // kProgramTimedOut, whatever `answer` says.
  std::function<bool(const RecordedCall&)> times_out;

  const std::vector<RecordedCall>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The sink of each call (nullptr: none), in call order.
  const std::vector<ChildOutputSink*>& sinks() const { return sinks_; }
  // The rules of each call, in call order.
  const std::vector<ChildRules>& rules() const { return rules_; }

 private:
  std::vector<RecordedCall> calls_;
  std::vector<ChildOutputSink*> sinks_;
  std::vector<ChildRules> rules_;
};

}  // namespace zelm
