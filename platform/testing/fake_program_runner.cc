#include "platform/testing/fake_program_runner.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/posix_program_runner.h"

namespace zelm {

uint16_t FakeProgramRunner::RunProgram(std::string_view name,
                                       std::string_view argument_text) {
  ProgramCall call{ProgramCall::Kind::kProgram, std::string(name),
                   std::string(argument_text), ""};
  if (argument_text.size() > kMaxArgumentText) {
    if (snapshot) call.snapshot = snapshot();
    calls_.push_back(std::move(call));
    return kProgramNotStarted;
  }
  return Answer(std::move(call));
}

uint16_t FakeProgramRunner::RunCommand(std::string_view command_text) {
  ProgramCall call{ProgramCall::Kind::kCommand, "", std::string(command_text), ""};
  if (command_text.size() > kMaxCommandText) {
    ADD_FAILURE() << "RunCommand with " << command_text.size()
                  << " characters would stop the program (75): " << command_text;
    if (snapshot) call.snapshot = snapshot();
    calls_.push_back(std::move(call));
    return kProgramNotStarted;
  }
  return Answer(std::move(call));
}

uint16_t FakeProgramRunner::Answer(ProgramCall call) {
  if (snapshot) call.snapshot = snapshot();
  calls_.push_back(call);
  // The copy stays valid even if the answer itself runs programs.
  return answer ? answer(call) : 0;
}

}  // namespace zelm
