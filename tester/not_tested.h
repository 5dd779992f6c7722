// An upload the tester does not test (a blank or a wildcard in its name, a
// link, unreadable, or a work directory it cannot use) is still seen by the
// sysop and the caller like any other: its "Processing : " line, a line
// saying that and why it was not tested, and a line in the report file.
#pragma once

#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// `heading_open`: a step heading was shown and sent already and waits for
// its result, which this line then replaces; else the "Processing : " line
// comes first.
void TellNotTested(Tester& t, std::string_view why, bool heading_open);

}  // namespace zelm
