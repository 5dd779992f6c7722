#include "platform/testing/scripted_keyboard.h"

#include <gtest/gtest.h>

#include "platform/program_exit.h"

namespace zelm {

uint8_t ScriptedKeyboard::ReadKey() {
  if (next_ >= keys_.size()) {
    ADD_FAILURE() << "the program read a key past the end of the script (after "
                  << keys_.size() << " keys)";
    return kKeyEnter;
  }
  auto key = static_cast<uint8_t>(keys_[next_++]);
  if (key == 0x03) ExitProgram(kExitInterrupted);
  return key;
}

}  // namespace zelm
