/*
 * Records each call together with its sink and rules, then uses the test's functions to write the
 * child's output and choose the result word.
 */
#include "platform/testing/fake_program_runner.h"

#include <utility>

namespace zelm {

ProgramResult FakeProgramRunner::Run(const ProgramCall& program_call) {
  RecordedCall call;
  if (program_call.form == ProgramCall::Form::kCommand) {
    call.kind = RecordedCall::Kind::kCommand;
  } else {
    call.name = program_call.program;
  }
  call.text = program_call.text;
  if (snapshot) call.snapshot = snapshot();
  calls_.push_back(call);
  sinks_.push_back(program_call.output);
  rules_.push_back(program_call.rules);
  // The copy stays valid even if the answer itself runs programs.
  if (output && program_call.output != nullptr)
    program_call.output->ChildWrote(output(call));
  ProgramResult result;
  result.timed_out = times_out && times_out(call);
  const uint16_t word = answer ? answer(call) : 0;
  // A timeout overrides the answer, though a set answer is still called.
  result.word = result.timed_out ? kProgramTimedOut : word;
  return result;
}

}  // namespace zelm
