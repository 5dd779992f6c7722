/*
 * Tells whether the process's effective user id is 0, root's.
 */
#include "platform/process_user.h"

#include <unistd.h>

namespace zelm {

bool RunsAsRoot() { return geteuid() == 0; }

}  // namespace zelm
