/*
 * Keeps one restore hook in an atomic. ExitProgram and FatalStop both empty the tree-at-end, run
 * that hook and flush stdio before _Exit.
 */
#include "platform/program_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/stop_cleanup.h"

namespace zelm {
namespace {
std::atomic<RestoreHook> restore_hook{nullptr};
}  // namespace

void SetRestoreHook(RestoreHook hook) { restore_hook.store(hook); }

void RunRestoreHook() {
  // exchange clears the hook as it takes it, so each registered hook runs at most once.
  RestoreHook hook = restore_hook.exchange(nullptr);
  if (hook != nullptr) hook();
}

void ExitProgram(int status) {
  RemoveTreeAtEndNow();
  RunRestoreHook();
  std::fflush(nullptr);
  std::_Exit(status);
}

void FatalStop(std::string_view message, int status) {
  RemoveTreeAtEndNow();
  RunRestoreHook();
  std::fflush(nullptr);
  std::string text(message.substr(0, 80));
  text += "\r\n";
  // Raw bytes on handle 1, as DOS wrote them; a closed handle loses them.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(1, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  std::_Exit(status);
}

}  // namespace zelm
