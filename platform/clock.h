// The system clock (local date and time) and a monotonic clock for pacing.
#pragma once

#include <cstdint>

namespace zelm {

struct DosDateTime {
  uint16_t year = 1980, month = 1, day = 1;
  uint16_t hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDateTime LocalNow() = 0;
  virtual int64_t MonotonicMicros() = 0;
  // Returns once MonotonicMicros() >= deadline.
  virtual void SleepUntil(int64_t deadline_micros) = 0;
};

class SystemClock : public Clock {
 public:
  DosDateTime LocalNow() override;
  int64_t MonotonicMicros() override;
  void SleepUntil(int64_t deadline_micros) override;
};

}  // namespace zelm
