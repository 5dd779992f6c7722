/*
 * Builds what each child step may touch and the program call that carries it. Every step gets the
 * work, download, move and bad paths as `board`, and the switch sets `writable` per step; only the
 * scan sets `network`. StepCall takes ProgramCallFor's call and adds these rules.
 */
#include "tester/child_rules.h"

#include <string>

namespace zelm {

ChildRules RulesFor(const Tester& t, ChildStep step, std::string_view destination) {
  const Configuration& c = t.state.config;
  ChildRules rules;
  rules.board = {c.WorkPath, c.DownloadPath, c.MovePath, c.BadPath};
  switch (step) {
    case ChildStep::kListing:
    case ChildStep::kExtraction:
    case ChildStep::kBanner:
      rules.writable = {c.WorkPath};
      break;
    case ChildStep::kScan:
      // A clamd may run on another machine.
      rules.writable = {c.WorkPath};
      rules.network = true;
      break;
    case ChildStep::kMove:
      // The move writes to the upload's directory and to its destination. With the default empty
      // destination, the list holds an empty string.
      rules.writable = {c.DownloadPath, std::string(destination)};
      break;
  }
  return rules;
}

ProgramCall StepCall(const Tester& t, ChildStep step, std::string_view program,
                     std::string_view argument_text, std::string_view destination) {
  ProgramCall call = ProgramCallFor(program, argument_text);
  call.rules = RulesFor(t, step, destination);
  return call;
}

}  // namespace zelm
