#include "platform/time_zone.h"

#include <stdlib.h>
#include <time.h>

namespace zelm {

void LookUpTimeZoneOnce() {
  // ":" + the file glibc reads when TZ is unset: the same zone.
  if (getenv("TZ") == nullptr && setenv("TZ", ":/etc/localtime", 0) == 0) tzset();
}

}  // namespace zelm
