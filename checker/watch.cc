/*
 * Watches upload directories without end. At start it checks whatever changed since the stamp in
 * the state file, then waits for events and checks each named file, moves any that did not pass
 * into the bad directory, and writes one result line and one sentence. RecentChecks remembers
 * recent path and version pairs so the same version is not checked twice. pending_ holds paths
 * whose check could not run; they are tried again after kRetryMs, and the stamp does not move
 * while any wait. Each stamp is written kStampMarginNs back from the time it stands for.
 */
#include "checker/watch.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <utility>

#include "checker/outcome.h"

namespace zelm {
namespace {

// The versions checked last: a file is checked once, not again for a second
// close without writing, or when a start-up look and an event both name it.
class RecentChecks {
 public:
  // A linear search over at most kKept entries.
  bool Seen(const std::string& path, const FileVersion& version) const {
    return std::find(entries_.begin(), entries_.end(), std::make_pair(path, version)) !=
           entries_.end();
  }
  void Note(const std::string& path, const FileVersion& version) {
    entries_.emplace_back(path, version);
    // The oldest pair is dropped once there are more than kKept, so a version checked 4096 checks
    // ago may be checked again.
    if (entries_.size() > kKept) entries_.pop_front();
  }

 private:
  static constexpr size_t kKept = 4096;
  std::deque<std::pair<std::string, FileVersion>> entries_;
};

class Watcher {
 public:
  Watcher(const WatchSettings& settings, FileWatch& watch, HostFiles& files,
          const CheckOneUpload& check, const WatchOutput& output)
      : settings_(settings),
        watch_(watch),
        files_(files),
        check_(check),
        output_(output) {}

  // The start time is taken before the first look, so anything that changes during that look falls
  // after the stamp written for `started`.
  int Run() {
    const std::optional<int64_t> stamp = watch_.ReadStamp(settings_.state_path);
    const int64_t started = watch_.NowNs();
    LookAgain(stamp);
    Stamp(started);
    for (;;) {
      // With nothing pending the wait has no time limit; otherwise it returns after kRetryMs so
      // the retries run even without events.
      const WatchEvents events = watch_.Wait(pending_.empty() ? -1 : kRetryMs);
      for (const std::string& dir : events.lost)
        Say("zelmcheck: no longer watched: " + dir);
      // Lost directories are reported first. A failed wait then ends the watch with 2; a stop ends
      // it with 0.
      if (!events.error.empty()) {
        Say("zelmcheck: " + events.error);
        return kExitTrouble;
      }
      if (events.stop) return kExitAllPassed;
      if (events.overflow) {
        Say("zelmcheck: too many files at once; looking through the directories");
        // Looks again from the last stamp written, or at everything when none has been written
        // yet.
        LookAgain(last_stamp_);
      }
      std::set<std::string> retry;
      // The swap empties pending_ before the retries run, so a check that fails again puts itself
      // back through Handle.
      retry.swap(pending_);
      for (const std::string& path : retry) Handle(path);
      for (const std::string& path : events.paths) Handle(path);
      Stamp(events.taken_at_ns);
    }
  }

 private:
  void Say(const std::string& text) { output_.sentence(text + "\n"); }

  void LookAgain(std::optional<int64_t> since) {
    for (const std::string& dir : settings_.dirs) {
      std::string error;
      const std::vector<std::string> changed = watch_.ChangedSince(dir, since, &error);
      if (!error.empty()) Say("zelmcheck: " + error);
      for (const std::string& path : changed) Handle(path);
    }
  }

  // Everything changed before `time` has been handled, unless a check is
  // still to be tried again.
  void Stamp(int64_t time) {
    // While a check waits, the stamp stays where it was, so a restart looks again at that file.
    if (!pending_.empty()) return;
    std::string error;
    const int64_t stamp = time - kStampMarginNs;
    // The stamp never moves back and is never rewritten with the same value. For example, events
    // taken at 2,000,000,000,000 ns give a stamp of 1,940,000,000,000.
    if (last_stamp_ && *last_stamp_ >= stamp) return;
    // last_stamp_ is left unchanged on failure, so the next call tries to write the stamp again.
    if (!watch_.WriteStamp(settings_.state_path, stamp, &error)) {
      Say("zelmcheck: " + error);
      return;
    }
    last_stamp_ = stamp;
  }

  void Handle(const std::string& path) {
    // The state file may lie in a watched directory; writing it must not trigger a check.
    if (path == settings_.state_path) return;
    const std::optional<FileVersion> before = watch_.VersionOf(path);
    if (!before || recent_.Seen(path, *before)) return;  // gone, or already checked
    const CheckRun run = check_(path);
    // An error, or anything other than exactly one result, leaves the file pending.
    if (!run.error.empty() || run.results.size() != 1) {
      Say("zelmcheck: " + path + " not checked, tried again later: " + run.error);
      pending_.insert(path);
      return;
    }
    CheckResult result = run.results.front();
    // Gone before it could be copied (renamed on, say): its new name comes
    // with an event of its own.
    if (result.verdict.kind == VerdictKind::kUntested &&
        files_.Look(path).kind == HostFileKind::kMissing) {
      return;
    }
    // Only a file that did not pass and still exists is moved. A failed move goes into trouble,
    // which Sentence and JsonLine report.
    if (result.verdict.kind != VerdictKind::kPass &&
        files_.Look(path).kind != HostFileKind::kMissing) {
      std::string error;
      if (!files_.MoveInto(path, settings_.bad_dir, &result.moved_to, &error)) {
        result.trouble = "not moved: " + error;
      }
    }
    output_.line(settings_.json ? JsonLine(result) : TextLine(result));
    output_.sentence(Sentence(result));
    // A moved or vanished file has no version left, so nothing is noted for it.
    if (const std::optional<FileVersion> after = watch_.VersionOf(path)) {
      recent_.Note(path, *after);
    }
  }

  const WatchSettings& settings_;
  FileWatch& watch_;
  HostFiles& files_;
  const CheckOneUpload& check_;
  const WatchOutput& output_;
  RecentChecks recent_;
  std::set<std::string> pending_;
  std::optional<int64_t> last_stamp_;
};

}  // namespace

// The name is joined with exactly one slash; an empty bad_dir gives "/.zelmcheck-watch".
std::string DefaultStatePath(const std::string& bad_dir) {
  if (!bad_dir.empty() && bad_dir.back() == '/') return bad_dir + ".zelmcheck-watch";
  return bad_dir + "/.zelmcheck-watch";
}

int WatchUploads(const WatchSettings& settings, FileWatch& watch, HostFiles& files,
                 const CheckOneUpload& check, const WatchOutput& output) {
  // The Watcher keeps references to every argument; they outlive it because Run finishes before
  // this call returns.
  return Watcher(settings, watch, files, check, output).Run();
}

}  // namespace zelm
