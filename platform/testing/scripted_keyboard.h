// A Keyboard that types a fixed script of DOS key bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/keyboard.h"

namespace zelm {

class ScriptedKeyboard : public Keyboard {
 public:
  // `keys` as the program would read them: "\0\x4B" for Left, "\r" for Enter.
  explicit ScriptedKeyboard(std::string keys) : keys_(std::move(keys)) {}

  bool KeyAvailable() override { return next_ < keys_.size(); }
  // Past the end of the script the running test fails and Enter comes back,
  // so a loop waiting for Enter ends. Byte 03h ends the program with exit
  // code 31, as the real keyboard does (for death tests).
  uint8_t ReadKey() override;

  size_t KeysRead() const { return next_; }
  bool AllRead() const { return next_ == keys_.size(); }

 private:
  std::string keys_;
  size_t next_ = 0;
};

}  // namespace zelm
