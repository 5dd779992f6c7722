/*
 * Starts a program with its children's output hidden, restoring it afterwards.
 */
#include "tester/hidden_run.h"

namespace zelm {

uint16_t RunHidden(Tester& t, const ProgramCall& call) {
  // Its destructor restores handles 1 and 2 after Run returns or throws.
  HiddenChildOutput hidden(t);
  return t.services.runner.Run(call).word;
}

}  // namespace zelm
