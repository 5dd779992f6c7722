// Children whose output the screen must not show: handles 1 and 2 hidden
// before the start and restored after it, on every path.
#pragma once

#include <cstdint>

#include "tester/tester_state.h"

namespace zelm {

// While it lives, children's handles 1 and 2 are hidden.
class HiddenChildOutput {
 public:
  explicit HiddenChildOutput(Tester& t) : t_(t) {
    t_.services.fileutil.HideChildOutput();
  }
  ~HiddenChildOutput() { t_.services.fileutil.RestoreChildOutput(); }
  HiddenChildOutput(const HiddenChildOutput&) = delete;
  HiddenChildOutput& operator=(const HiddenChildOutput&) = delete;

 private:
  Tester& t_;
};

// A program start with the child's output hidden from the screen; its
// result word.
uint16_t RunHidden(Tester& t, const ProgramCall& call);

}  // namespace zelm
