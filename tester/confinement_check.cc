/*
 * Decides, from the confinement status the services hold, whether a run may test uploads, and
 * writes the log line for a run whose children go unconfined. CheckChildConfinement stops only a
 * run whose status refused confinement, telling the ExecutionWindow and the log.
 * LogUnconfinedChildren only logs. A null status means both say nothing.
 */
#include "tester/confinement_check.h"

#include <string>

#include "tester/display.h"
#include "tester/places.h"
#include "tester/results.h"

namespace zelm {
namespace {

constexpr const char* kNoLandlock = "the kernel has no Landlock";

}  // namespace

bool CheckChildConfinement(Tester& t) {
  const ConfinementStatus* status = t.services.confinement;
  // A null status, or one that did not refuse, lets the run go on.
  if (status == nullptr || !status->Refused()) return true;
  Show(t, t.state.ExecutionWindow,
       std::string("Children cannot be confined : ") + kNoLandlock);
  ShowLineEnd(t, t.state.ExecutionWindow);
  Show(t, t.state.ExecutionWindow,
       "  ZELM_CONFINE=require; no upload tested, none moved");
  ShowLineEnd(t, t.state.ExecutionWindow);
  PlaceKeeper keeper(t.services.fs);
  keeper.Remember(t.state.StartDrive);
  AppendLogLine(t, std::string("CHILDREN NOT CONFINED : ") + kNoLandlock +
                       " (ZELM_CONFINE=require); no upload tested");
  return false;
}

void LogUnconfinedChildren(Tester& t) {
  const ConfinementStatus* status = t.services.confinement;
  if (status == nullptr || status->Active()) return;
  PlaceKeeper keeper(t.services.fs);
  keeper.Remember(t.services.fs.CurrentDrive());
  keeper.Remember(t.state.StartDrive);
  // Any inactive status whose mode is not kOff is put down to the kernel lacking Landlock.
  AppendLogLine(
      t, std::string("CHILDREN NOT CONFINED : ") +
             (status->mode == ConfineMode::kOff ? "ZELM_CONFINE=off" : kNoLandlock));
}

}  // namespace zelm
