/*
 * Adds one warning line to the log, naming the caller line, when the tester runs as root and has
 * uploads.
 */
#include "tester/root_warning.h"

#include "tester/results.h"

namespace zelm {

void LogRunAsRoot(Tester& t) {
  if (!t.state.RunsAsRoot || t.state.UploadList.empty()) return;
  AppendLogLine(t,
                "RUNNING AS ROOT : files it writes (stamped archives, log, report) "
                "belong to root; run it as the BBS user < " +
                    t.state.CallerLine);
}

}  // namespace zelm
