// Watching upload directories for new files: a file closed after writing or
// moved in, the files that changed while nobody watched (by change time:
// uploads keep the sender's modification time), and a stamp on disk that
// says up to when everything was seen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelm {

// One version of one file: a write or a rename gives it a new change time.
struct FileVersion {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t changed_ns = 0;  // ctime, nanoseconds since 1970
  bool operator==(const FileVersion&) const = default;
};

struct WatchEvents {
  std::vector<std::string> paths;  // full paths, in the order they came
  bool stop = false;               // SIGTERM, SIGINT or SIGHUP arrived
  bool overflow = false;           // the kernel dropped events: look again
  std::vector<std::string> lost;   // watched directories that went away
  std::string error;               // the watch itself failed
  // The host's time just before the events were read: every file changed
  // before it has either come with these events or is still open.
  int64_t taken_at_ns = 0;
};

class FileWatch {
 public:
  virtual ~FileWatch() = default;
  // Waits for new files, a stop, or `timeout_ms` (-1: no limit).
  virtual WatchEvents Wait(int timeout_ms) = 0;
  virtual int64_t NowNs() = 0;
  // The entries directly in `dir` that are no directory and whose change
  // time is at or after `since_ns`, as full paths; every one when unset.
  virtual std::vector<std::string> ChangedSince(const std::string& dir,
                                                std::optional<int64_t> since_ns,
                                                std::string* error) = 0;
  // The version of what `path` names (a link is itself); none when missing.
  virtual std::optional<FileVersion> VersionOf(const std::string& path) = 0;
  // The time a stamp file keeps (its modification time); none when missing.
  virtual std::optional<int64_t> ReadStamp(const std::string& path) = 0;
  virtual bool WriteStamp(const std::string& path, int64_t time_ns,
                          std::string* error) = 0;
  // Whether `dir` is one of the watched directories (the same directory,
  // whatever the spelling).
  virtual bool Watches(const std::string& dir) = 0;
};

}  // namespace zelm
