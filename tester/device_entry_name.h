// Whether an archive entry would land on a DOS device when unpacked.
#pragma once

#include <string_view>

namespace zelm {

// True when the last component of `entry` (separated by / or \; trailing
// separators of a directory entry ignored), in any case, is CON, PRN, AUX,
// NUL, COM1 to COM4, LPT1 to LPT3 or CLOCK$ with or without an extension,
// or begins with QEMM386 or EMMXXX (memory managers' drivers); the name
// taken as DOS opens it (DosOpenName).
bool IsDeviceEntryName(std::string_view entry);

}  // namespace zelm
