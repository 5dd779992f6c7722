// The three windows of the tester and the text sent to the caller.
#pragma once

#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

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
