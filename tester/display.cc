/*
 * Lays out the tester's three stacked screen windows and writes the opening header. There are two
 * output paths: Show and ShowLineEnd make a window current before each write, and SendToCaller
 * sends text to the caller's line unless LocalMode is set. OpenTesterWindows must run before any
 * Show, because the window ids it stores in the state are what the other functions use.
 * CloseTesterWindows closes the windows in reverse order and resets the ids to -1. ShowHeader
 * writes the same title and version to the execution and result windows and to the caller.
 */
#include "tester/display.h"

namespace zelm {
namespace {

// Text-mode colour numbers. A cell's attribute is background times 16 plus foreground, so the
// execution frame, white 15 on blue 1, is 0x1F.
constexpr uint8_t kBlack = 0, kBlue = 1, kCyan = 3, kLightGrey = 7, kWhite = 15;

// Frame corners as screen columns and rows, both included.
const WindowSpec kExecutionWindow{.name = "ExecutionWindow",
                                  .left = 0,
                                  .top = 0,
                                  .right = 79,
                                  .bottom = 8,
                                  .text_foreground = kWhite,
                                  .text_background = kBlack,
                                  .frame_foreground = kWhite,
                                  .frame_background = kBlue};
// Rows 9 to 18 start just under the execution window's bottom row 8, so the three windows tile
// rows 0 to 24 of an 80-column screen.
const WindowSpec kResultWindow{.name = "ResultWindow",
                               .left = 0,
                               .top = 9,
                               .right = 79,
                               .bottom = 18,
                               .text_foreground = kWhite,
                               .text_background = kCyan,
                               .frame_foreground = kBlack,
                               .frame_background = kCyan};
const WindowSpec kDriveWindow{.name = "DriveWindow",
                              .left = 0,
                              .top = 19,
                              .right = 79,
                              .bottom = 24,
                              .text_foreground = kWhite,
                              .text_background = kLightGrey,
                              .frame_foreground = kWhite,
                              .frame_background = kLightGrey};

constexpr std::string_view kCrLf = "\r\n";

// A line end, TitleLine, a line end, the version, two line ends.
void ShowScreenHeader(Tester& t, WindowId window) {
  ShowLineEnd(t, window);
  Show(t, window, TitleLine);
  ShowLineEnd(t, window);
  Show(t, window, "Version - ");
  Show(t, window, VersionText);
  ShowLineEnd(t, window);
  ShowLineEnd(t, window);
}

}  // namespace

void OpenTesterWindows(Tester& t) {
  Screen& screen = t.services.screen;
  t.state.ExecutionWindow = screen.Open(kExecutionWindow);
  t.state.ResultWindow = screen.Open(kResultWindow);
  t.state.DriveWindow = screen.Open(kDriveWindow);
}

void TitleTesterWindows(Tester& t) {
  Screen& screen = t.services.screen;
  // Only two windows get a title: local runs title them EXECUTION and RESULT, remote runs LOCAL
  // and REMOTE, and the DriveWindow stays untitled.
  screen.SetTitle(t.state.ExecutionWindow, t.state.LocalMode ? "EXECUTION" : "LOCAL");
  screen.SetTitle(t.state.ResultWindow, t.state.LocalMode ? "RESULT" : "REMOTE");
}

void ShowHeader(Tester& t) {
  const TesterState& s = t.state;
  ShowScreenHeader(t, s.ExecutionWindow);
  ShowScreenHeader(t, s.ResultWindow);

  // The caller gets two line ends before the title, where each window gets one.
  SendCrLfToCaller(t);
  SendCrLfToCaller(t);
  SendToCaller(t, TitleLine);
  SendCrLfToCaller(t);
  SendToCaller(t, "Version - ");
  SendToCaller(t, VersionText);
  SendCrLfToCaller(t);
  SendCrLfToCaller(t);

  // The welcome needs the caller's name, so it is given only when UserInfoFound is set; the caller
  // and the result window both get it.
  if (s.UserInfoFound) {
    SendToCaller(t, "Welcome ");
    SendToCaller(t, s.CallerName);
    Show(t, s.ResultWindow, "Welcome ");
    Show(t, s.ResultWindow, s.CallerName);
    SendCrLfToCaller(t);
    SendCrLfToCaller(t);
    ShowLineEnd(t, s.ResultWindow);
    ShowLineEnd(t, s.ResultWindow);
  }

  constexpr std::string_view kSomeTest = "Some test will be applied to the upload(s)";
  SendToCaller(t, kSomeTest);
  SendCrLfToCaller(t);
  SendCrLfToCaller(t);
  Show(t, s.ResultWindow, kSomeTest);
  ShowLineEnd(t, s.ResultWindow);
  ShowLineEnd(t, s.ResultWindow);
}

void CloseTesterWindows(Tester& t) {
  Screen& screen = t.services.screen;
  screen.Close(t.state.DriveWindow);
  screen.Close(t.state.ResultWindow);
  screen.Close(t.state.ExecutionWindow);
  // Windows close in the reverse of their opening order; -1 then marks each id as no longer open.
  t.state.DriveWindow = t.state.ResultWindow = t.state.ExecutionWindow = -1;
}

void SendToCaller(Tester& t, std::string_view text) {
  if (t.state.LocalMode) return;
  t.services.caller.Send(text);
}

void SendCrLfToCaller(Tester& t) {
  // The pair goes out as two single-byte sends, so each byte passes through the caller's Send on
  // its own; the tests count one pause per byte.
  SendToCaller(t, kCrLf.substr(0, 1));
  SendToCaller(t, kCrLf.substr(1, 1));
}

void Show(Tester& t, WindowId window, std::string_view text) {
  t.services.screen.MakeCurrent(window);
  t.services.screen.Write(text);
}

void ShowLineEnd(Tester& t, WindowId window) {
  t.services.screen.MakeCurrent(window);
  t.services.screen.LineEnd();
}

}  // namespace zelm
