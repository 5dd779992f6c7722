// Code page 437, the character set of the DOS text screen, as Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelm {

// What the VGA showed for a byte: the control bytes 01h-1Fh and 7Fh are
// the graphic glyphs (smileys, arrows, house), NUL is a blank cell.
char32_t Cp437Glyph(uint8_t byte);

// For streams of text (the plain screen): bytes below 80h stay themselves,
// so CR, LF, tab and bell keep working; the upper half becomes UTF-8.
std::string Cp437TextToUtf8(std::string_view bytes);

void AppendUtf8(char32_t code_point, std::string& out);

}  // namespace zelm
