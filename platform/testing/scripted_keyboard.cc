/*
 * Hands out the script's bytes in order. The optional hook runs once, before the first read, and
 * byte 03h ends the program instead of being returned.
 */
#include "platform/testing/scripted_keyboard.h"

#include <stdexcept>

#include "platform/program_exit.h"

namespace zelm {

uint8_t ScriptedKeyboard::ReadKey() {
  if (next_ == 0 && before_first_read_) before_first_read_();
  if (next_ >= keys_.size()) {
    throw std::runtime_error("the program read a key past the end of the script (after " +
                             std::to_string(keys_.size()) + " keys)");
  }
  auto key = static_cast<uint8_t>(keys_[next_++]);
  if (key == 0x03) ExitProgram(kExitInterrupted);
  return key;
}

}  // namespace zelm
