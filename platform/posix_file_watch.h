// FileWatch on Linux: inotify (IN_CLOSE_WRITE, IN_MOVED_TO) on each
// directory, and the stop signals read from a signalfd, so a stop is seen
// between two files and never in the middle of the watcher's own work.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_watch.h"

namespace zelm {

// Watches `dirs` from now on; null with `error` set when one cannot be.
// SIGTERM, SIGINT and SIGHUP are held back (and read by Wait) while the
// watch lives.
std::unique_ptr<FileWatch> StartPosixFileWatch(const std::vector<std::string>& dirs,
                                               std::string* error);

}  // namespace zelm
