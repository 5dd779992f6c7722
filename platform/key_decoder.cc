#include "platform/key_decoder.h"

#include <curses.h>

#include <cstdint>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace zelm {
namespace {

constexpr uint8_t kEscape = 0x1B;
// DOS gave the separate cursor block's keys as E0h and the scan code.
constexpr uint8_t kEnhancedPrefix = 0xE0;
constexpr size_t kLongestSequence = 32;  // more than this is no key of ours

std::string Extended(uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// F1 to F10 are 3Bh to 44h; F11 and F12 came later, as 85h and 86h.
std::string FunctionKey(int number) {
  if (number >= 1 && number <= 10) return Extended(static_cast<uint8_t>(0x3A + number));
  if (number == 11 || number == 12)
    return Extended(static_cast<uint8_t>(0x85 + number - 11));
  return {};
}

// The final letter of ESC [ x or ESC O x.
std::string LetterKey(char letter) {
  switch (letter) {
    case 'A':
      return Extended(kScanUp);
    case 'B':
      return Extended(kScanDown);
    case 'C':
      return Extended(kScanRight);
    case 'D':
      return Extended(kScanLeft);
    case 'H':
      return Extended(kScanHome);
    case 'F':
      return Extended(kScanEnd);
    case 'P':
      return FunctionKey(1);
    case 'Q':
      return FunctionKey(2);
    case 'R':
      return FunctionKey(3);
    case 'S':
      return FunctionKey(4);
    default:
      return {};
  }
}

// ESC [ n ~ (a modifier after ';' is ignored).
std::string TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return Extended(kScanHome);
    case 2:
      return Extended(kScanIns);
    case 3:
      return Extended(kScanDel);
    case 4:
    case 8:
      return Extended(kScanEnd);
    case 5:
      return Extended(kScanPgUp);
    case 6:
      return Extended(kScanPgDn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(number - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(number - 11);
    case 23:
    case 24:
      return FunctionKey(number - 12);
    default:
      return {};
  }
}

DecodedKey LoneEscape() { return {1, std::string(1, static_cast<char>(kEscape))}; }

DecodedKey DecodeEscape(std::string_view bytes, bool more_may_come) {
  if (bytes.size() < 2) return more_may_come ? DecodedKey{} : LoneEscape();
  char introducer = bytes[1];
  if (introducer != '[' && introducer != 'O')
    return LoneEscape();  // Alt+key or Esc then key
  // The Linux console's F1 to F5: ESC [ [ A .. ESC [ [ E.
  if (introducer == '[' && bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() < 4) return more_may_come ? DecodedKey{} : LoneEscape();
    char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') return {4, FunctionKey(letter - 'A' + 1)};
    return {4, {}};
  }
  int number = 0;
  bool in_first_parameter = true;
  for (size_t i = 2; i < bytes.size() && i < kLongestSequence; ++i) {
    auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte >= 0x40 && byte <= 0x7E) {  // the final byte
      std::string key =
          byte == '~' ? TildeKey(number) : LetterKey(static_cast<char>(byte));
      return {i + 1, key};
    }
    if (byte < 0x20 || byte > 0x3F) return LoneEscape();  // not a sequence after all
    if (byte >= '0' && byte <= '9' && in_first_parameter && number < 1000)
      number = number * 10 + (byte - '0');
    if (byte == ';') in_first_parameter = false;
  }
  if (more_may_come && bytes.size() < kLongestSequence) return {};
  return LoneEscape();
}

// The code page 437 byte that shows `character`, or -1.
int Cp437ByteOf(char32_t character) {
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    if (Cp437Glyph(static_cast<uint8_t>(byte)) == character) return byte;
  for (int byte = 0x01; byte < 0x20; ++byte)
    if (Cp437Glyph(static_cast<uint8_t>(byte)) == character) return byte;
  if (Cp437Glyph(0x7F) == character) return 0x7F;
  return -1;
}

DecodedKey DecodeUtf8(std::string_view bytes, bool more_may_come) {
  auto lead = static_cast<uint8_t>(bytes[0]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return {1, {}};  // a stray continuation byte
  char32_t character = lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return more_may_come ? DecodedKey{} : DecodedKey{i, {}};
    auto next = static_cast<uint8_t>(bytes[i]);
    if ((next & 0xC0) != 0x80) return {i, {}};
    character = character << 6 | (next & 0x3F);
  }
  return {length, DosKeyFromCharacter(character)};
}

}  // namespace

std::string DosKeyFromCursesKey(int key_code) {
  switch (key_code) {
    case KEY_UP:
      return Extended(kScanUp);
    case KEY_DOWN:
      return Extended(kScanDown);
    case KEY_LEFT:
      return Extended(kScanLeft);
    case KEY_RIGHT:
      return Extended(kScanRight);
    case KEY_HOME:
    case KEY_A1:
      return Extended(kScanHome);
    case KEY_END:
    case KEY_C1:
      return Extended(kScanEnd);
    case KEY_PPAGE:
    case KEY_A3:
      return Extended(kScanPgUp);
    case KEY_NPAGE:
    case KEY_C3:
      return Extended(kScanPgDn);
    case KEY_IC:
      return Extended(kScanIns);
    case KEY_DC:
      return Extended(kScanDel);
    case KEY_BTAB:
      return Extended(0x0F);  // Shift-Tab
    case KEY_BACKSPACE:
      return std::string(1, static_cast<char>(kKeyBackspace));
    case KEY_ENTER:
      return std::string(1, static_cast<char>(kKeyEnter));
    default:
      break;
  }
  if (key_code >= KEY_F(1) && key_code <= KEY_F(12))
    return FunctionKey(key_code - KEY_F0);
  return {};
}

std::string DosKeyFromCharacter(char32_t character) {
  if (character == '\n') return std::string(1, static_cast<char>(kKeyEnter));
  if (character == 0x7F) return std::string(1, static_cast<char>(kKeyBackspace));
  if (character < 0x80) return std::string(1, static_cast<char>(character));
  int byte = Cp437ByteOf(character);
  if (byte < 0) return {};
  if (byte == 0xE0) return std::string(2, '\0');
  return std::string(1, static_cast<char>(byte));
}

DecodedKey DecodeTerminalBytes(std::string_view bytes, bool utf8, bool more_may_come) {
  if (bytes.empty()) return {};
  auto first = static_cast<uint8_t>(bytes[0]);
  if (first == kEscape) return DecodeEscape(bytes, more_may_come);
  if (first == kEnhancedPrefix) {
    // E0h and its scan code, as a key file holds the cursor block's keys. In
    // UTF-8 a byte below 80h cannot follow E0h, so it is such a pair too.
    if (bytes.size() >= 2 && (!utf8 || static_cast<uint8_t>(bytes[1]) < 0x80))
      return {2, Extended(static_cast<uint8_t>(bytes[1]))};
    if (!utf8) {
      if (more_may_come) return {};
      return {1, std::string(2, '\0')};  // alone: a key that means nothing
    }
  }
  if (first >= 0x80) {
    if (utf8) return DecodeUtf8(bytes, more_may_come);
    return {1, std::string(1, static_cast<char>(first))};
  }
  return {1, DosKeyFromCharacter(first)};
}

}  // namespace zelm
