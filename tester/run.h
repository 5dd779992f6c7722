// The tester from start-up to exit: the usage stop, the windows and header,
// the run over the uploads and the return to where it began.
#pragma once

#include "platform/console.h"
#include "platform/dos_filesystem.h"
#include "tester/tester_state.h"

namespace zelm {

// Start-up's line end and the DOS usage text, on the plain screen.
void WriteUsageStop(Console& console);

// Start-up as far as it needs no window: zelmor.cfg read (tester/config.h),
// or else WriteUsageStop. False after the usage stop, which ends the
// program with kExitUsage (platform/option_words.h): a BBS must see that
// nothing was tested.
bool BeginTester(TesterState& state, DosFileSystem& fs, Console& console);

// The rest, once the screen and the caller's line exist: start-up's line end
// on the plain screen, windows, drop file, titles, header, the run, closing.
// Returns the exit status.
int ContinueTester(Tester& t);

// BeginTester and ContinueTester, for services that do not depend on the
// configuration.
int RunTester(Tester& t);

// The run proper, between the header and the closing of the windows. False
// when the work directory was refused and nothing was tested.
bool RunUploads(Tester& t);

}  // namespace zelm
