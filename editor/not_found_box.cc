/*
 * Shows a framed box naming a path that was not found and waits for a key before closing it. It
 * writes the label and the name at fixed window-relative places, puts the prompt in yellow on the
 * bottom frame line, and reads one whole keystroke.
 */
#include "editor/not_found_box.h"

#include "editor/read_field.h"

namespace zelm {
namespace {

constexpr uint8_t kWhite = 15;
constexpr uint8_t kRed = 4;
constexpr uint8_t kYellow = 14;
constexpr int kTextColumn = 5;
constexpr int kBottomFrameLine = 4;

}  // namespace

WindowSpec NotFoundBoxSpec() {
  WindowSpec layout{"NotFoundBox", 20,   10,     60,   14,
                    kWhite,        kRed, kWhite, kRed, FrameStyle::kSingle};
  // Lets a long name overwrite the right frame column instead of stopping short of it.
  layout.text_covers_right_frame = true;
  return layout;
}

void ShowNotFound(Screen& screen, Keyboard& keyboard, std::string_view name) {
  WindowId box = screen.Open(NotFoundBoxSpec());
  screen.PlaceCursor(kTextColumn, 1);
  screen.Write("Can't found ");
  screen.LineEnd();
  screen.PlaceCursor(kTextColumn, 2);
  screen.Write(name);
  screen.SetTextColour(kYellow);
  screen.PlaceCursor(1, kBottomFrameLine);
  screen.Write("Press a key to continue");
  // An extended key sends two bytes, so the second is read here so it cannot leak into the next
  // field.
  if (ReadKeyByte(keyboard) == kKeyExtended) keyboard.ReadKey();
  screen.Close(box);
}

}  // namespace zelm
