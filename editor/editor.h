// The editor's run: load zelmor.cfg, lead the user once through the 26
// fields, write the file, warn about programs that cannot be found.
#pragma once

#include "editor/editor_state.h"

namespace zelm {

// Exit code when zelmor.cfg could not be written (the old one is unchanged).
inline constexpr int kExitNotWritten = 1;

// Edits field `field` (0-based line) until its rule accepts the value.
void EditField(Editor& e, int field);

// The whole run from opening the windows to the closing words; returns the
// exit code. Ctrl-C at any key wait ends the program (exit code 31) with the
// file as it was.
int RunEditor(Editor& e);

}  // namespace zelm
