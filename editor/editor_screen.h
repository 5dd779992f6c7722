// The editor's two windows: the field window with every label and value, and
// the help window below it.
#pragma once

#include "editor/editor_state.h"

namespace zelm {

// Screen columns 1-79, rows 1-19, white on blue, double frame.
WindowSpec FieldWindowSpec();
// Screen columns 1-79, rows 21-24, white on blue, single frame.
WindowSpec HelpWindowSpec();

// Opens HelpWindow, then FieldWindow (current), and writes the title, the
// abort hint, the version and every label.
void OpenEditorWindows(Editor& e);
// Writes the 26 values at their value columns.
void ShowValues(Editor& e);
// Writes the field's help lines into HelpWindow (which is left current).
void ShowHelp(Editor& e, int field);
// Makes FieldWindow current with the cursor where the field's value begins.
void PlaceValueCursor(Editor& e, int field);
void ClearHelp(Editor& e);
// FieldWindow, then HelpWindow; what follows goes to the plain screen.
void CloseEditorWindows(Editor& e);

}  // namespace zelm
