// A clock the test sets: local time by hand, monotonic time that moves only
// when the test advances it or the code sleeps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace zelm {

class FakeClock : public Clock {
 public:
  DosDateTime LocalNow() override { return local_now_; }
  int64_t MonotonicMicros() override { return now_; }
  // Jumps to the deadline (never backwards) and records how long it waited.
  void SleepUntil(int64_t deadline_micros) override {
    deadlines_.push_back(deadline_micros);
    pauses_.push_back(std::max<int64_t>(0, deadline_micros - now_));
    now_ = std::max(now_, deadline_micros);
  }

  void SetLocalNow(const DosDateTime& now) { local_now_ = now; }
  // Time that passes outside any sleep (work, a slow write).
  void Advance(int64_t micros) { now_ += micros; }

  // One entry per SleepUntil call, in order.
  const std::vector<int64_t>& pauses() const { return pauses_; }
  const std::vector<int64_t>& deadlines() const { return deadlines_; }

 private:
  DosDateTime local_now_;
  int64_t now_ = 1'000'000;  // not 0, so "before the first deadline" is visible
  std::vector<int64_t> pauses_;
  std::vector<int64_t> deadlines_;
};

}  // namespace zelm
