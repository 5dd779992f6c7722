// The caller's part that ends the log's and the report's lines, in the two
// forms the original lines use: " < CALLER > Err=N" where a program's
// result is told, " <> CALLER" where none is.
#pragma once

#include <cstdint>
#include <string>

#include "tester/tester_state.h"

namespace zelm {

inline std::string CallerPart(const TesterState& s) { return " <> " + s.CallerLine; }

inline std::string CallerPartWithResult(const TesterState& s, uint16_t result) {
  return " < " + s.CallerLine + " > Err=" + std::to_string(result);
}

}  // namespace zelm
