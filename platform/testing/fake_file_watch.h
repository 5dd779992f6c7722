// A FileWatch that hands out scripted events and records the stamps
// written; the files themselves are plain versions in a map.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_watch.h"

namespace zelm {

class FakeFileWatch : public FileWatch {
 public:
  // Handed out by Wait in order; when none is left, a stop.
  std::deque<WatchEvents> script;
  // What each look into a directory finds, one list per look in turn
  // (nothing once they are used up).
  std::map<std::string, std::deque<std::vector<std::string>>> changed;
  std::vector<std::optional<int64_t>> looks;  // the since-times asked for
  std::map<std::string, FileVersion> versions;
  std::optional<int64_t> stamp;
  std::vector<int64_t> stamps_written;
  std::vector<int> timeouts;  // what each Wait was given
  int64_t now_ns = 1'000'000'000'000;

  WatchEvents Wait(int timeout_ms) override {
    timeouts.push_back(timeout_ms);
    if (script.empty()) {
      WatchEvents stop;
      stop.stop = true;
      return stop;
    }
    WatchEvents next = script.front();
    script.pop_front();
    return next;
  }
  int64_t NowNs() override { return now_ns; }
  std::vector<std::string> ChangedSince(const std::string& dir,
                                        std::optional<int64_t> since_ns,
                                        std::string*) override {
    looks.push_back(since_ns);
    std::deque<std::vector<std::string>>& found = changed[dir];
    if (found.empty()) return {};
    std::vector<std::string> next = found.front();
    found.pop_front();
    return next;
  }
  std::optional<FileVersion> VersionOf(const std::string& path) override {
    auto it = versions.find(path);
    if (it == versions.end()) return std::nullopt;
    return it->second;
  }
  std::optional<int64_t> ReadStamp(const std::string&) override { return stamp; }
  bool WriteStamp(const std::string&, int64_t time_ns, std::string*) override {
    stamps_written.push_back(time_ns);
    stamp = time_ns;
    return true;
  }
  bool Watches(const std::string&) override { return false; }
};

}  // namespace zelm
