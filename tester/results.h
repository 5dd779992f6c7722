// What the sysop, the caller and the log are told when an archiver or the
// scanner objects.
#pragma once

#include <cstdint>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// `log_reason`, when given, stands in the log line instead of the reason
// text of the exit code (an archiver that said 0 but unpacked nothing).
void ShowArchiverResult(Tester& t, uint16_t result, std::string_view log_reason = {});
void LogArchiverResult(Tester& t, uint16_t result, std::string_view log_reason = {});
void ShowScannerResult(Tester& t);

// The reason texts of a ZIP or ARJ exit code; empty where the code has none.
struct ArchiverTexts {
  std::string_view execution;  // ExecutionWindow
  std::string_view result;     // ResultWindow
  std::string_view caller;     // sent to the caller
  std::string_view log;        // after the upload's name in the log
};
ArchiverTexts ArchiverResultTexts(std::string_view suffix, uint16_t result);

// One line of zelmor.log: the line head, `text`, CR LF. StartDrive and
// StartDir are current afterwards.
void AppendLogLine(Tester& t, std::string_view text);

}  // namespace zelm
