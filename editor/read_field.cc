/*
 * Edits one line of text on the screen. ReadField builds a FieldEdit at the screen cursor, writes
 * the starting text and then reads key bytes until Enter. Extended keys go to ExtendedKey for
 * cursor moves, Ins and Del, while other bytes except Backspace and Escape go through Type. After
 * each key, Redraw writes the text again from its start cell and places the cursor. Deletions
 * first blank the cell after the shortened text, because Redraw writes only the text's own cells.
 */
#include "editor/read_field.h"

#include <algorithm>

namespace zelm {
namespace {

// Mapped to kKeyExtended, so the byte read after it is taken as a scan code.
constexpr uint8_t kEnhancedPrefix = 0xE0;

// `cursor` stays within 0 to text.size(). `width` limits typing only, so a longer starting text is
// kept whole until it is shortened.
struct FieldEdit {
  int start_column = 0;
  int start_line = 0;
  size_t width = 0;
  std::string text;
  size_t cursor = 0;
  bool InsertMode = false;
};

void PlaceAt(Screen& screen, const FieldEdit& edit, size_t index) {
  screen.PlaceCursor(edit.start_column + static_cast<int>(index), edit.start_line);
}

void Redraw(Screen& screen, const FieldEdit& edit) {
  PlaceAt(screen, edit, 0);
  screen.Write(edit.text);
  PlaceAt(screen, edit, edit.cursor);
}

// The text got one shorter: the cell that held its last character is blanked.
void BlankAfterEnd(Screen& screen, const FieldEdit& edit) {
  PlaceAt(screen, edit, edit.text.size());
  screen.WriteCharacter(' ');
}

void Type(FieldEdit& edit, char character) {
  // A full text takes nothing, not even a character that would only replace.
  if (edit.text.size() >= edit.width) return;
  // At the end of the text, even overwrite mode appends.
  if (edit.InsertMode || edit.cursor >= edit.text.size()) {
    edit.text.insert(edit.cursor, 1, character);
  } else {
    edit.text[edit.cursor] = character;
  }
  ++edit.cursor;
}

void ExtendedKey(Screen& screen, FieldEdit& edit, uint8_t scan) {
  switch (scan) {
    case kScanLeft:
      if (edit.cursor > 0) --edit.cursor;
      break;
    case kScanRight:
      // The width also stops the cursor. With width 31 and a 50-character text, Right from Home
      // stops at index 31.
      if (edit.cursor < edit.text.size() && edit.cursor < edit.width) ++edit.cursor;
      break;
    case kScanHome:
      edit.cursor = 0;
      break;
    case kScanEnd:
      edit.cursor = edit.text.size();
      break;
    case kScanIns:
      edit.InsertMode = !edit.InsertMode;
      break;
    case kScanDel:
      if (edit.cursor < edit.text.size()) {
        edit.text.erase(edit.cursor, 1);
        BlankAfterEnd(screen, edit);
      }
      break;
    default:  // Up, Down, the page and function keys mean nothing here
      break;
  }
}

}  // namespace

uint8_t ReadKeyByte(Keyboard& keyboard) {
  uint8_t key = keyboard.ReadKey();
  return key == kEnhancedPrefix ? kKeyExtended : key;
}

std::string ReadField(Screen& screen, Keyboard& keyboard, std::string_view value,
                      size_t width) {
  FieldEdit edit;
  edit.start_column = screen.CursorColumn();
  edit.start_line = screen.CursorLine();
  // The width is clamped to 1 to 50. The value is cut to 50 and may be longer than the width, in
  // which case Type refuses every character.
  edit.width = std::clamp<size_t>(width, 1, kFieldSize);
  edit.text = std::string(value.substr(0, kFieldSize));
  edit.cursor = edit.text.size();
  screen.Write(edit.text);
  PlaceAt(screen, edit, edit.cursor);
  screen.ShowCursor();
  for (;;) {
    uint8_t key = ReadKeyByte(keyboard);
    // Escape falls through every branch, so it changes nothing, but the text is still redrawn.
    if (key == kKeyEnter) return edit.text;
    if (key == kKeyExtended) {
      ExtendedKey(screen, edit, keyboard.ReadKey());
    } else if (key == kKeyBackspace) {
      if (edit.cursor > 0) {
        --edit.cursor;
        edit.text.erase(edit.cursor, 1);
        BlankAfterEnd(screen, edit);
      }
    } else if (key != kKeyEscape) {
      Type(edit, static_cast<char>(key));
    }
    Redraw(screen, edit);
  }
}

}  // namespace zelm
