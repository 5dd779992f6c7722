// A Console that keeps everything written to the plain screen.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace zelm {

class RecordingConsole : public Console {
 public:
  void Write(std::string_view cp437_text) override { text += cp437_text; }

  std::string text;  // code page 437, as written
};

}  // namespace zelm
