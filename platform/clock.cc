#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace zelm {
namespace {
constexpr int64_t kMicrosPerSecond = 1'000'000;
}  // namespace

// localtime_r honours TZ (and whatever faketime puts in front of time()).
DosDateTime SystemClock::LocalNow() {
  time_t now = ::time(nullptr);
  tm local{};
  DosDateTime result;
  if (::localtime_r(&now, &local) == nullptr) return result;
  result.year = static_cast<uint16_t>(local.tm_year + 1900);
  result.month = static_cast<uint16_t>(local.tm_mon + 1);
  result.day = static_cast<uint16_t>(local.tm_mday);
  result.hour = static_cast<uint16_t>(local.tm_hour);
  result.minute = static_cast<uint16_t>(local.tm_min);
  // A leap second (60) would be a time DOS cannot hold.
  result.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  return result;
}

int64_t SystemClock::MonotonicMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kMicrosPerSecond + now.tv_nsec / 1000;
}

void SystemClock::SleepUntil(int64_t deadline_micros) {
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(deadline_micros / kMicrosPerSecond);
  deadline.tv_nsec = static_cast<long>(deadline_micros % kMicrosPerSecond) * 1000;
  // An absolute deadline: a signal that interrupts the sleep costs no time.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace zelm
