/*
 * Draws the editor's two framed windows and moves between them through Screen. OpenEditorWindows
 * opens the help window, then the field window, then writes the title, the abort hint and the
 * fixed labels. The routines that show values, show help, place the value cursor and clear the
 * help window each make their window current first, because writes go to the current window.
 * CloseEditorWindows closes both windows and resets their ids. The labels' columns and the value
 * columns in kEditorFields together lay out each line.
 */
#include "editor/editor_screen.h"

#include "editor/editor_fields.h"

namespace zelm {
namespace {

constexpr uint8_t kWhite = 15;
constexpr uint8_t kBlue = 1;
constexpr int kHelpColumn = 2;
constexpr int kTopFrameLine = 0;
constexpr int kBottomFrameLine = 18;  // 17 lines inside the field window

struct Label {
  int column;
  int line;
  const char* text;
};

// Each label ends where its field's value column in kEditorFields begins, for example "Download
// Path: " from column 2 reaching column 17.
constexpr Label kLabels[] = {
    {2, 1, "v1.10"},
    {12, 1, "BBS Type: "},
    {40, 1, "Com port: "},
    {55, 1, "Base port: "},
    {2, 3, "Download Path: "},
    {2, 4, "Work Path: "},
    {2, 5, "Move Path: "},
    {2, 6, "Bad Path: "},
    {2, 7, "File To Create: "},
    {61, 7, "Date: "},
    {2, 8, "Banner: "},
    {2, 10, "Scanner: "},
    {41, 10, "Parameters: "},
    {2, 11, "Move Program: "},
    {41, 11, "Parameters: "},
    {2, 13, "Archive 1: "},
    {18, 13, "Program for Archive 1: "},
    {55, 13, "Options: "},
    {2, 14, "Archive 2: "},
    {18, 14, "Program for Archive 2: "},
    {55, 14, "Options: "},
    {2, 15, "Archive 3: "},
    {18, 15, "Program for Archive 3: "},
    {55, 15, "Options: "},
    {2, 16, "Archive 4: "},
    {18, 16, "Program for Archive 4: "},
    {55, 16, "Options: "},
};

// Every editor window spans screen columns 1 to 79 in white on blue; only the rows and the frame
// style differ.
WindowSpec EditorWindow(const char* name, int top, int bottom, FrameStyle frame) {
  WindowSpec layout{name, 1, top, 79, bottom, kWhite, kBlue, kWhite, kBlue, frame};
  // The widest values end on the right frame column.
  layout.text_covers_right_frame = true;
  return layout;
}

void WriteAtCursor(Screen& screen, int column, int line, const char* text) {
  screen.PlaceCursor(column, line);
  screen.Write(text);
}

}  // namespace

WindowSpec FieldWindowSpec() {
  return EditorWindow("FieldWindow", 1, 19, FrameStyle::kDouble);
}

WindowSpec HelpWindowSpec() {
  return EditorWindow("HelpWindow", 21, 24, FrameStyle::kSingle);
}

void OpenEditorWindows(Editor& e) {
  Screen& screen = e.services.screen;
  // The help window is opened first, so the field window, opened last, is current when the title
  // and labels are written.
  e.state.HelpWindow = screen.Open(HelpWindowSpec());
  e.state.FieldWindow = screen.Open(FieldWindowSpec());
  screen.WriteAt(1, kTopFrameLine, "ZELMOR CFG File");
  screen.WriteAt(62, kBottomFrameLine, "Ctrl-C To Abort");
  for (const Label& label : kLabels)
    WriteAtCursor(screen, label.column, label.line, label.text);
}

void ShowValues(Editor& e) {
  Screen& screen = e.services.screen;
  // The help window may be current, so the field window is selected before the values are written.
  screen.MakeCurrent(e.state.FieldWindow);
  for (int n = 0; n < kConfigLines; ++n) {
    const EditorField& field = kEditorFields[static_cast<size_t>(n)];
    screen.PlaceCursor(field.column, field.line);
    screen.Write(e.state.config.Line(n));
  }
}

void ShowHelp(Editor& e, int n) {
  Screen& screen = e.services.screen;
  const EditorField& field = kEditorFields[static_cast<size_t>(n)];
  screen.MakeCurrent(e.state.HelpWindow);
  WriteAtCursor(screen, kHelpColumn, 1, field.help1);
  switch (field.help_break) {
    case HelpBreak::kNone:
      break;
    case HelpBreak::kColumn2:
      WriteAtCursor(screen, kHelpColumn, 2, field.help2);
      break;
    case HelpBreak::kLineBreak:
      screen.LineEnd();
      screen.Write(field.help2);
      break;
  }
}

void PlaceValueCursor(Editor& e, int n) {
  Screen& screen = e.services.screen;
  const EditorField& field = kEditorFields[static_cast<size_t>(n)];
  screen.MakeCurrent(e.state.FieldWindow);
  screen.PlaceCursor(field.column, field.line);
}

void ClearHelp(Editor& e) {
  e.services.screen.MakeCurrent(e.state.HelpWindow);
  e.services.screen.Clear();
}

void CloseEditorWindows(Editor& e) {
  e.services.screen.Close(e.state.FieldWindow);
  e.services.screen.Close(e.state.HelpWindow);
  // The ids are reset so no later call reaches a window that is gone.
  e.state.FieldWindow = kNoWindow;
  e.state.HelpWindow = kNoWindow;
}

}  // namespace zelm
