/*
 * Table-driven tests of the pure key decoding: each case feeds bytes or a code to
 * DecodeTerminalBytes, DosKeyFromCursesKey or DosKeyFromCharacter and compares the DOS key bytes
 * and, where given, how many input bytes were used. Keys are compared through Hex so a failure
 * shows embedded NULs and high bytes.
 */
#include "platform/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

namespace zelm {
namespace {

std::string Hex(std::string_view bytes) {
  std::ostringstream out;
  for (char ch : bytes)
    out << std::hex << std::setw(2) << std::setfill('0') << int{static_cast<uint8_t>(ch)}
        << ' ';
  return out.str();
}

// Brace initialisation keeps the leading NUL, which a string literal would end on.
std::string Ext(char scan) { return std::string{'\0', scan}; }

TEST(KeyDecoder, EscapeSequencesAndSingleBytes) {
  // Worked example: ESC [ 15 ~ collects 15, TildeKey sends 11 to 15 to FunctionKey(1 to 5), and
  // FunctionKey adds 3Ah, giving 3Fh; ESC [ 23 ~ gives FunctionKey(11), which is 85h. In ESC [ 1 ;
  // 5 D the 5 follows the semicolon and is ignored.
  struct {
    std::string input;
    std::string key;
    size_t consumed;
  } cases[] = {
      {"\x1b[A", Ext(0x48), 3},
      {"\x1b[B", Ext(0x50), 3},
      {"\x1b[C", Ext(0x4D), 3},
      {"\x1b[D", Ext(0x4B), 3},
      {"\x1bOA", Ext(0x48), 3},
      {"\x1bOD", Ext(0x4B), 3},
      {"\x1b[H", Ext(0x47), 3},
      {"\x1b[F", Ext(0x4F), 3},
      {"\x1bOH", Ext(0x47), 3},
      {"\x1bOF", Ext(0x4F), 3},
      {"\x1b[1~", Ext(0x47), 4},
      {"\x1b[7~", Ext(0x47), 4},
      {"\x1b[4~", Ext(0x4F), 4},
      {"\x1b[8~", Ext(0x4F), 4},
      {"\x1b[2~", Ext(0x52), 4},
      {"\x1b[3~", Ext(0x53), 4},
      {"\x1b[5~", Ext(0x49), 4},
      {"\x1b[6~", Ext(0x51), 4},
      {"\x1bOP", Ext(0x3B), 3},
      {"\x1bOS", Ext(0x3E), 3},
      {"\x1b[11~", Ext(0x3B), 5},
      {"\x1b[15~", Ext(0x3F), 5},
      {"\x1b[17~", Ext(0x40), 5},
      {"\x1b[21~", Ext(0x44), 5},
      {"\x1b[23~", Ext('\x85'), 5},
      {"\x1b[[A", Ext(0x3B), 4},
      {"\x1b[[E", Ext(0x3F), 4},
      {"\x1b[1;5D", Ext(0x4B), 6},  // Ctrl-Left
      {"\x1b[3;2~", Ext(0x53), 6},
      {"\x1b[99~", "", 5},        // unknown: no key
      {"\x1b[Ax", Ext(0x48), 3},  // the rest stays for the next key
      {"\r", "\r", 1},
      {"\n", "\r", 1},
      {"\x7f", "\x08", 1},
      {"\x08", "\x08", 1},
      {"\t", "\t", 1},
      {"\x03", "\x03", 1},
      {"a", "a", 1},
      {"\x1bx", "\x1b", 1},  // Esc, then x on its own
  };
  for (const auto& c : cases) {
    // More input may come, but every case here is already complete, so none waits.
    DecodedKey got = DecodeTerminalBytes(c.input, true, true);
    EXPECT_EQ(Hex(got.key), Hex(c.key)) << "input " << Hex(c.input);
    EXPECT_EQ(got.consumed, c.consumed) << "input " << Hex(c.input);
  }
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceOnlyWhileMoreMayCome) {
  struct {
    std::string input;
    bool utf8;
  } cases[] = {{"\x1b", true},   {"\x1b[", true}, {"\x1b[1", true},  {"\x1b[1;", true},
               {"\x1b[[", true}, {"\xc3", true},  {"\xe2\x95", true}};
  // With more to come each input is a cut-off prefix and consumed is 0; paused, ESC [ 1 ; ends as
  // a lone Esc of one byte and E2h 95h as an empty key of two bytes.
  for (const auto& c : cases) {
    DecodedKey waiting = DecodeTerminalBytes(c.input, c.utf8, true);
    EXPECT_EQ(waiting.consumed, 0u) << "input " << Hex(c.input);
    DecodedKey paused = DecodeTerminalBytes(c.input, c.utf8, false);
    EXPECT_GT(paused.consumed, 0u) << "input " << Hex(c.input);
  }
  EXPECT_EQ(DecodeTerminalBytes("\x1b", true, false).key, "\x1b") << "a lone Esc";
  // Empty input consumes nothing whether or not more may come.
  EXPECT_EQ(DecodeTerminalBytes("", true, false).consumed, 0u);
}

TEST(KeyDecoder, Utf8CharactersBecomeCodePage437) {
  struct {
    std::string input;
    bool utf8;
    std::string key;
    size_t consumed;
  } cases[] = {
      {"\xc3\xa9", true, "\x82", 2},                // é
      {"\xc3\x9f", true, "\xe1", 2},                // ß
      {"\xe2\x95\x94", true, "\xc9", 3},            // ╔
      {"\xce\xb1", true, std::string(2, '\0'), 2},  // α is E0h: read as 00h 00h
      {"\xe2\x82\xac", true, "", 3},                // € is not in the code page
      {"\x80", true, "", 1},                        // a stray continuation byte
      {"\x82", false, "\x82", 1},                   // no UTF-8: the byte as it came
  };
  // A lead byte of E2h announces three bytes; 80h can start no character and is dropped alone.
  for (const auto& c : cases) {
    DecodedKey got = DecodeTerminalBytes(c.input, c.utf8, true);
    EXPECT_EQ(Hex(got.key), Hex(c.key)) << "input " << Hex(c.input);
    EXPECT_EQ(got.consumed, c.consumed) << "input " << Hex(c.input);
  }
}

// E0h before a scan code, as a key file or an enhanced keyboard gives it, is
// the extended-key prefix; alone it is a key that means nothing.
TEST(KeyDecoder, EnhancedPrefixReadsAsExtendedKey) {
  struct {
    std::string input;
    bool utf8;
    bool more_may_come;
    std::string key;
    size_t consumed;
  } cases[] = {
      {"\xe0\x47", false, true, Ext(0x47), 2},  // Home, not "G"
      {"\xe0\x48x", false, true, Ext(0x48), 2},
      {"\xe0\x47", true, true, Ext(0x47), 2},  // not UTF-8, so a key file's bytes
      {"\xe0\x53", true, false, Ext(0x53), 2},
      {"\xe0", false, true, "", 0},  // the scan code may still come
      {"\xe0", false, false, std::string(2, '\0'), 1},
  };
  // The third case has UTF-8 on yet still decodes a pair since 47h is below 80h; only the lone E0h
  // depends on more_may_come.
  for (const auto& c : cases) {
    DecodedKey got = DecodeTerminalBytes(c.input, c.utf8, c.more_may_come);
    EXPECT_EQ(Hex(got.key), Hex(c.key)) << "input " << Hex(c.input) << " utf8 " << c.utf8;
    EXPECT_EQ(got.consumed, c.consumed) << "input " << Hex(c.input) << " utf8 " << c.utf8;
  }
}

TEST(KeyDecoder, CursesKeyCodes) {
  struct {
    int code;
    std::string key;
  } cases[] = {
      {KEY_LEFT, Ext(0x4B)},    {KEY_RIGHT, Ext(0x4D)},  {KEY_UP, Ext(0x48)},
      {KEY_DOWN, Ext(0x50)},    {KEY_HOME, Ext(0x47)},   {KEY_END, Ext(0x4F)},
      {KEY_IC, Ext(0x52)},      {KEY_DC, Ext(0x53)},     {KEY_PPAGE, Ext(0x49)},
      {KEY_NPAGE, Ext(0x51)},   {KEY_F(1), Ext(0x3B)},   {KEY_F(10), Ext(0x44)},
      {KEY_F(12), Ext('\x86')}, {KEY_BACKSPACE, "\x08"}, {KEY_ENTER, "\r"},
      {KEY_RESIZE, ""},         {KEY_MOUSE, ""},         {KEY_F(13), ""},
  };
  // KEY_F(12) maps to 85h plus 1, which is 86h; KEY_F(13) is past the F1 to F12 range and gives
  // nothing.
  for (const auto& c : cases)
    EXPECT_EQ(Hex(DosKeyFromCursesKey(c.code)), Hex(c.key)) << "code " << c.code;
}

TEST(KeyDecoder, TypedCharacters) {
  struct {
    char32_t character;
    std::string key;
  } cases[] = {{U'\n', "\r"},       {U'\r', "\r"},       {0x7F, "\x08"},
               {U'Q', "Q"},         {U'\u00C7', "\x80"}, {U'\u00A0', "\xff"},
               {U'\u263A', "\x01"}, {U'\u4E00', ""}};
  // CR is plain ASCII and passes unchanged, while LF is turned into the Enter byte; U+263A is
  // found only by the second search, over bytes 01h to 1Fh.
  for (const auto& c : cases)
    EXPECT_EQ(Hex(DosKeyFromCharacter(c.character)), Hex(c.key))
        << "U+" << std::hex << static_cast<uint32_t>(c.character);
}

}  // namespace
}  // namespace zelm
