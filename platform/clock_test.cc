#include "platform/clock.h"

#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "platform/testing/child_process.h"

namespace zelm {
namespace {

bool SameAs(const DosDateTime& got, time_t when, long offset_seconds) {
  time_t shifted = when + offset_seconds;
  tm utc{};
  gmtime_r(&shifted, &utc);
  return got.year == utc.tm_year + 1900 && got.month == utc.tm_mon + 1 &&
         got.day == utc.tm_mday && got.hour == utc.tm_hour && got.minute == utc.tm_min &&
         got.second == utc.tm_sec;
}

// The local time follows TZ: read it under two zones and compare with the
// UTC time shifted by the zone's offset (either side of a second boundary).
TEST(SystemClockTest, LocalNowFollowsTheTimeZone) {
  struct Zone {
    const char* tz;
    long offset;
  };
  for (Zone zone :
       {Zone{"UTC0", 0}, Zone{"XYZ-13:30", 13 * 3600 + 1800}, Zone{"ABC+5", -5 * 3600}}) {
    const int status = RunInChild([&] {
      setenv("TZ", zone.tz, 1);
      tzset();
      SystemClock clock;
      time_t before = time(nullptr);
      DosDateTime now = clock.LocalNow();
      time_t after = time(nullptr);
      return SameAs(now, before, zone.offset) || SameAs(now, after, zone.offset) ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << zone.tz;
  }
}

TEST(SystemClockTest, SleepUntilReachesItsDeadline) {
  SystemClock clock;
  const int64_t start = clock.MonotonicMicros();
  clock.SleepUntil(start + 2000);
  EXPECT_GE(clock.MonotonicMicros(), start + 2000);
  const int64_t later = clock.MonotonicMicros();
  clock.SleepUntil(later - 1'000'000);  // a deadline in the past returns at once
  EXPECT_GE(clock.MonotonicMicros(), later);
}

void Ignore(int) {}

TEST(SystemClockTest, SignalsDoNotCutASleepShort) {
  const int status = RunInChild([] {
    struct sigaction action {};
    action.sa_handler = Ignore;  // no SA_RESTART: the sleep is interrupted
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer{};
    timer.it_value.tv_usec = 1000;
    timer.it_interval.tv_usec = 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    SystemClock clock;
    const int64_t deadline = clock.MonotonicMicros() + 30'000;
    clock.SleepUntil(deadline);
    return clock.MonotonicMicros() >= deadline ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace zelm
