#include "platform/time_zone.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/testing/child_process.h"

namespace zelm {
namespace {

// In a child: TZ is the process's own, and the test's is left as it was.
TEST(TimeZoneTest, NamesTheDefaultZoneOnlyWhenTzIsUnset) {
  EXPECT_EQ(
      RunInChild([] {
        unsetenv("TZ");
        time_t when = 1700000000;
        struct tm before {};
        localtime_r(&when, &before);
        LookUpTimeZoneOnce();
        const char* tz = getenv("TZ");
        if (tz == nullptr || std::string(tz) != ":/etc/localtime") return 1;
        struct tm after {};
        localtime_r(&when, &after);
        // The same zone as before.
        if (after.tm_hour != before.tm_hour || after.tm_gmtoff != before.tm_gmtoff) {
          return 2;
        }
        setenv("TZ", "UTC0", 1);
        LookUpTimeZoneOnce();
        return std::string(getenv("TZ")) == "UTC0" ? 0 : 3;
      }),
      0);
}

}  // namespace
}  // namespace zelm
