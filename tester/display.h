// The three windows of the tester and the text sent to the caller.
#pragma once

#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// The header's two lines. The beta is code page 437's E1h (the literal is
// split so that the "e" after it is not read as a hex digit).
inline constexpr std::string_view TitleLine = "ZELMOR - Upload Tester for BBS";
inline constexpr std::string_view VersionText =
    "v1.00 \xE1"
    "eta 4";

void OpenTesterWindows(Tester& t);   // ExecutionWindow, ResultWindow, DriveWindow
void TitleTesterWindows(Tester& t);  // by LocalMode
void ShowHeader(Tester& t);
void CloseTesterWindows(Tester& t);  // DriveWindow, ResultWindow, ExecutionWindow

// Nothing is sent in local mode.
void SendToCaller(Tester& t, std::string_view text);
void SendCrLfToCaller(Tester& t);

// Window output: make current, then write.
void Show(Tester& t, WindowId window, std::string_view text);
void ShowLineEnd(Tester& t, WindowId window);

}  // namespace zelm
