#include "tester/hidden_run.h"

namespace zelm {

uint16_t RunHidden(Tester& t, std::string_view program, std::string_view argument_text) {
  HiddenChildOutput hidden(t);
  return t.services.runner.RunProgram(program, argument_text);
}

}  // namespace zelm
