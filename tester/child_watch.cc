#include "tester/child_watch.h"

#include "tester/caller_part.h"
#include "tester/confinement_check.h"
#include "tester/display.h"
#include "tester/places.h"
#include "tester/results.h"

namespace zelm {
namespace {

// More than a window can show; an archive comment can be far longer.
constexpr size_t kMostShown = 16 * 1024;

std::string_view FirstWord(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_first_of(" \t", start);
  return text.substr(start, end == std::string_view::npos ? end : end - start);
}

}  // namespace

ProgramResult WatchedRunner::Run(const ProgramCall& call) {
  // Said once, when the first child starts: a run that starts none has
  // nothing to confine.
  if (tester_ != nullptr && !unconfined_said_) {
    unconfined_said_ = true;
    LogUnconfinedChildren(*tester_);
  }
  ProgramResult result = inner_.Run(call);
  LogNotes(result.notes);
  if (result.timed_out) {
    TellIfTimedOut(call.form == ProgramCall::Form::kProgram
                       ? std::string_view(call.program)
                       : FirstWord(call.text));
  }
  return result;
}

void WatchedRunner::LogNotes(const std::vector<std::string>& notes) {
  if (tester_ == nullptr) return;
  for (const std::string& note : notes) {
    if (!logged_.insert(note).second) continue;
    PlaceKeeper keeper(tester_->services.fs);
    keeper.Remember(tester_->services.fs.CurrentDrive());
    keeper.Remember(tester_->state.StartDrive);
    AppendLogLine(*tester_, "CHILDREN CONFINED : " + note);
  }
}

void WatchedRunner::TellIfTimedOut(std::string_view program) {
  if (tester_ == nullptr) return;
  Tester& t = *tester_;
  const std::string name(program);
  Show(t, t.state.ExecutionWindow, "Out of time, program stopped : " + name);
  ShowLineEnd(t, t.state.ExecutionWindow);
  std::string upload;
  if (t.state.CurrentUpload < t.state.UploadList.size()) {
    upload = t.Upload().name;
    t.Upload().notes.timed_out = true;
  }
  // The log lives in the start directory; the step that ran the child (the
  // work-tree walk, say) goes on where it was.
  PlaceKeeper keeper(t.services.fs);
  keeper.Remember(t.services.fs.CurrentDrive());
  keeper.Remember(t.state.StartDrive);
  AppendLogLine(t, "OUT OF TIME, program stopped : " + name + " for " + upload +
                       CallerPart(t.state));
}

ChildOutputToWindow::ChildOutputToWindow(Tester& t)
    : t_(t), shown_(t.services.screen.Drawn()) {}

ChildOutputToWindow::~ChildOutputToWindow() {
  if (kept_.empty()) return;
  std::string line;
  auto finish = [&](bool line_end) {
    if (!line.empty()) Show(t_, t_.state.ExecutionWindow, line);
    if (line_end) ShowLineEnd(t_, t_.state.ExecutionWindow);
    line.clear();
  };
  for (char c : kept_) {
    if (c == '\n') {
      finish(true);
    } else if (c != '\r') {
      // NUL would end the text; its glyph is a blank.
      line += c == '\0' ? ' ' : c;
    }
  }
  finish(!line.empty());
}

void ChildOutputToWindow::ChildWrote(std::string_view bytes) {
  if (!shown_) return;
  kept_.append(bytes.substr(0, kMostShown - std::min(kMostShown, kept_.size())));
}

}  // namespace zelm
