#include "tester/confinement_check.h"

#include <string>

#include "tester/display.h"
#include "tester/places.h"
#include "tester/results.h"

namespace zelm {

bool CheckChildConfinement(Tester& t) {
  const ConfinementStatus* status = t.services.confinement;
  if (status == nullptr || status->Active()) return true;
  PlaceKeeper keeper(t.services.fs);
  keeper.Remember(t.state.StartDrive);
  if (status->mode == ConfineMode::kOff) {
    AppendLogLine(t, "CHILDREN NOT CONFINED : ZELM_CONFINE=off");
    return true;
  }
  const std::string why = "the kernel has no Landlock";
  if (status->mode != ConfineMode::kRequire) {
    AppendLogLine(t, "CHILDREN NOT CONFINED : " + why);
    return true;
  }
  Show(t, t.state.ExecutionWindow, "Children cannot be confined : " + why);
  ShowLineEnd(t, t.state.ExecutionWindow);
  Show(t, t.state.ExecutionWindow,
       "  ZELM_CONFINE=require; no upload tested, none moved");
  ShowLineEnd(t, t.state.ExecutionWindow);
  AppendLogLine(t, "CHILDREN NOT CONFINED : " + why +
                       " (ZELM_CONFINE=require); no upload tested");
  return false;
}

}  // namespace zelm
