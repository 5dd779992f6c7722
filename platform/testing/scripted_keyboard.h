// A Keyboard that types a fixed script of DOS key bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/keyboard.h"

namespace zelm {

class ScriptedKeyboard : public Keyboard {
 public:
  // `keys` as the program would read them: "\0\x4B" for Left, "\r" for Enter.
  // `before_first_read`, when given, runs as the program first waits for a
  // key, so a test can look at the screen the program shows then.
  explicit ScriptedKeyboard(std::string keys,
                            std::function<void()> before_first_read = {})
      : keys_(std::move(keys)), before_first_read_(std::move(before_first_read)) {}

  bool KeyAvailable() override { return next_ < keys_.size(); }
  // Past the end of the script it throws, which fails the running test:
  // returning a key instead could keep a program that asks again for ever.
  // Byte 03h ends the program with exit code 31, as the real keyboard does
  // (for death tests).
  uint8_t ReadKey() override;

  size_t KeysRead() const { return next_; }
  bool AllRead() const { return next_ == keys_.size(); }

 private:
  std::string keys_;
  std::function<void()> before_first_read_;
  size_t next_ = 0;
};

}  // namespace zelm
