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
  uint16_t RunProgram(std::string_view name, std::string_view argument_text) override;
  uint16_t RunCommand(std::string_view command_text) override;
  void SetOutputSink(ChildOutputSink* sink) override { sink_ = sink; }
  bool LastRunTimedOut() const override { return timed_out_; }

  // The result of each call; 0 when not set.
  std::function<uint16_t(const ProgramCall&)> answer;
  // Taken at every call, e.g. whether output is hidden or which directory is
  // current: the state the child would have seen.
  std::function<std::string()> snapshot;
  // What the "child" writes to its standard output; it reaches the sink
  // when one is set (and nowhere otherwise).
  std::function<std::string(const ProgramCall&)> output;
  // Whether the "child" runs out of time; its result is then
  // kProgramTimedOut, whatever `answer` says.
  std::function<bool(const ProgramCall&)> times_out;

  const std::vector<ProgramCall>& calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The sink each call found set (nullptr: none), in call order.
  const std::vector<ChildOutputSink*>& sinks() const { return sinks_; }

 private:
  uint16_t Answer(ProgramCall call);

  std::vector<ProgramCall> calls_;
  std::vector<ChildOutputSink*> sinks_;
  ChildOutputSink* sink_ = nullptr;
  bool timed_out_ = false;
};

}  // namespace zelm
