#include "platform/testing/fake_program_runner.h"

#include <utility>

namespace zelm {

uint16_t FakeProgramRunner::RunProgram(std::string_view name,
                                       std::string_view argument_text) {
  return Answer(ProgramCall{ProgramCall::Kind::kProgram, std::string(name),
                            std::string(argument_text), ""});
}

uint16_t FakeProgramRunner::RunCommand(std::string_view command_text) {
  return Answer(
      ProgramCall{ProgramCall::Kind::kCommand, "", std::string(command_text), ""});
}

uint16_t FakeProgramRunner::Answer(ProgramCall call) {
  if (snapshot) call.snapshot = snapshot();
  calls_.push_back(call);
  sinks_.push_back(sink_);
  // The copy stays valid even if the answer itself runs programs.
  if (output && sink_ != nullptr) sink_->ChildWrote(output(call));
  timed_out_ = times_out && times_out(call);
  uint16_t result = answer ? answer(call) : 0;
  return timed_out_ ? kProgramTimedOut : result;
}

}  // namespace zelm
