// The local time zone, looked up once per process.
#pragma once

namespace zelm {

// With TZ unset, glibc looks at /etc/localtime again at every mktime and
// localtime (libarchive's ZIP reader calls mktime for every entry: a stat
// each). Naming that same zone in TZ, for this process only, makes it look
// once. A TZ that is set is left alone. Call it after the environment for
// children was taken, so that they get the caller's environment unchanged.
void LookUpTimeZoneOnce();

}  // namespace zelm
