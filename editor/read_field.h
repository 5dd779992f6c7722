// The one-line editor every configuration value is typed with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace zelm {

// The editor holds every value in a text of this many characters.
inline constexpr size_t kFieldSize = 50;

// One key byte, waiting if needed. E0h, the prefix of the separate cursor
// block of enhanced keyboards, reads as 00h like the other extended keys.
uint8_t ReadKeyByte(Keyboard& keyboard);

// Edits `value` (at most kFieldSize characters are taken) at the cursor of
// the current window until Enter; `width` (1 to kFieldSize) is the length the
// user may bring the text to by typing. Returns the edited text. Changes no
// cell but the value's own and the one after it.
std::string ReadField(Screen& screen, Keyboard& keyboard, std::string_view value,
                      size_t width);

}  // namespace zelm
