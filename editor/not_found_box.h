// The red box that names a directory the editor cannot find.
#pragma once

#include <string_view>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace zelm {

// Screen columns 20-60, rows 10-14, white on red, single frame.
WindowSpec NotFoundBoxSpec();

// Shows `name` in the box, waits for one whole keystroke (an extended key's
// second byte included, so nothing of it reaches the next field), and takes
// the box away again.
void ShowNotFound(Screen& screen, Keyboard& keyboard, std::string_view name);

}  // namespace zelm
