// The record the board's recording programs keep (tester/testdata/recording):
// a line "scan DIR", "move SOURCE DESTINATION" or "extract ARCHIVE" for each
// start, and for a scan the names it found ("name N") and its result
// ("result R"). Parsed into events, and the scans picked out by upload.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace zelm {
namespace hostile {

// One start of the scanner: the directory it was started in, the names it
// found there, and the result it ended with.
struct ScanRun {
  std::string directory;
  std::vector<std::string> names;
  int result = -1;
};

// One line of the record, in order: "scan", "move" or "extract".
struct Event {
  std::string kind;
  std::string text;  // the directory, or "SOURCE DESTINATION", or the archive
  ScanRun scan;
};

inline std::vector<Event> ParseRecord(const std::string& text) {
  std::vector<Event> events;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "scan" || word == "move" || word == "extract") {
      events.push_back(Event{word, rest, {}});
      if (word == "scan") events.back().scan.directory = rest;
    } else if (!events.empty() && events.back().kind == "scan") {
      if (word == "name") {
        events.back().scan.names.push_back(rest);
      } else if (word == "result") {
        events.back().scan.result = std::atoi(rest.c_str());
      } else if (!events.back().scan.names.empty()) {
        // The rest of a name with a line end in it.
        events.back().scan.names.back() += "\n" + line;
      }
    }
  }
  return events;
}

// The scanner runs since the last move before the move of `upload` (the
// scanner runs of that upload's own test).
inline std::vector<ScanRun> ScansOf(const std::vector<Event>& events,
                                    const std::string& upload) {
  std::vector<ScanRun> scans;
  for (const Event& event : events) {
    if (event.kind == "scan") scans.push_back(event.scan);
    if (event.kind != "move") continue;
    const std::string source = event.text.substr(0, event.text.find(' '));
    if (source.size() > upload.size() &&
        source.compare(source.size() - upload.size() - 1, std::string::npos,
                       "/" + upload) == 0) {
      return scans;
    }
    scans.clear();
  }
  return {};
}

// The runs of the work-tree walk: those in `work` or below it. The scan of
// the archive as a whole runs in the download directory.
inline std::vector<ScanRun> InWork(const std::string& work,
                                   const std::vector<ScanRun>& scans) {
  std::vector<ScanRun> walk;
  for (const ScanRun& scan : scans) {
    if (scan.directory == work || scan.directory.rfind(work + "/", 0) == 0) {
      walk.push_back(scan);
    }
  }
  return walk;
}

}  // namespace hostile
}  // namespace zelm
