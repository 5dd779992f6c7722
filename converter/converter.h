// ZELMUP: turns a zelmor.cfg of layout 1.08 in the current directory into
// layout 1.10 (an empty BbsType line in front of the old 25 lines).
#pragma once

#include "platform/console.h"
#include "platform/dos_filesystem.h"

namespace zelm {

inline constexpr int kConverterOpenFailed = 162;
inline constexpr int kConverterCreateFailed = 165;
inline constexpr int kConverterWriteFailed = 166;
inline constexpr int kConverterEraseFailed = 174;
inline constexpr int kConverterCloseFailed = 160;
// More than one host file answers to the configuration's name.
inline constexpr int kConverterTwoConfigurations = 1;
// The first line is no com port number: not layout 1.08.
inline constexpr int kConverterNotOldLayout = 1;

// Runs the whole conversion, writing its messages (CR LF line ends) to
// `console`, and returns the exit status: 0 after a conversion and when there
// is no configuration; otherwise the status of the file operation that
// failed, whose message was written last, or kConverterTwoConfigurations or
// kConverterNotOldLayout with nothing touched. The old file is replaced only by a
// complete new one.
int RunConverter(DosFileSystem& fs, Console& console);

}  // namespace zelm
