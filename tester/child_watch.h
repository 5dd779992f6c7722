// The tester's side of its children: a child stopped for running out of
// time is told in the ExecutionWindow and the log, and the output of the
// children whose output is shown reaches the ExecutionWindow as glyphs.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_runner.h"
#include "tester/tester_state.h"

namespace zelm {

// Runs programs through `inner` and tells of every child that ran out of
// time. Attach the tester before the first run; until then it only passes
// the calls on.
class WatchedRunner : public ProgramRunner {
 public:
  explicit WatchedRunner(ProgramRunner& inner) : inner_(inner) {}
  void Attach(Tester* tester) { tester_ = tester; }

  ProgramResult Run(const ProgramCall& call) override;

 private:
  void TellIfTimedOut(std::string_view program);
  // Each note on a child's confinement goes to the log once a run.
  void LogNotes(const std::vector<std::string>& notes);

  ProgramRunner& inner_;
  Tester* tester_ = nullptr;
  std::set<std::string> logged_;
  bool unconfined_said_ = false;
};

// Named as the output of a child, it takes what the child writes to the
// ExecutionWindow, shown as code-page-437 glyphs and never interpreted (an
// uploader's escape sequences in an archive comment must not reach the
// sysop's terminal), when the screen is drawn; nowhere when it is not (the
// caller's line may be standard output). Shown when it goes, after the
// lines of the step.
class ChildOutputToWindow : public ChildOutputSink {
 public:
  explicit ChildOutputToWindow(Tester& t);
  ~ChildOutputToWindow() override;
  ChildOutputToWindow(const ChildOutputToWindow&) = delete;
  ChildOutputToWindow& operator=(const ChildOutputToWindow&) = delete;

  void ChildWrote(std::string_view bytes) override;

 private:
  Tester& t_;
  bool shown_;
  std::string kept_;
};

}  // namespace zelm
