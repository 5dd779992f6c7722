// Terminal input to the key bytes a DOS program read: plain characters in
// code page 437, extended keys as 00h and the scan code. Pure functions; no
// terminal is touched here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelm {

// An ncurses function-key code (KEY_LEFT, KEY_F(1) ...). Empty for a key a
// DOS keyboard did not have (KEY_RESIZE, mouse, ...).
std::string DosKeyFromCursesKey(int key_code);

// A typed character, as Unicode. LF is Enter and DEL is Backspace, as a
// terminal sends them; other characters become their code page 437 byte, and
// those the code page lacks are dropped (empty). Byte E0h comes back as 00h
// 00h, as DOS gave it, so it never starts a false extended key.
std::string DosKeyFromCharacter(char32_t character);

struct DecodedKey {
  size_t consumed = 0;  // bytes of the input used up; 0: wait for more input
  std::string key;      // DOS bytes; empty for a sequence that means no key
};

// The first key in raw terminal bytes: escape sequences of the xterm, VT100
// and Linux console kinds, UTF-8 characters when `utf8`, plain bytes else.
// E0h followed by a scan code (a key file's cursor keys) is 00h and that scan
// code; an E0h with nothing after it is 00h 00h.
// `more_may_come` false means the input paused or ended, so a lone ESC is
// the Esc key and a cut-off sequence is taken as far as it goes.
DecodedKey DecodeTerminalBytes(std::string_view bytes, bool utf8, bool more_may_come);

}  // namespace zelm
