// The plain screen: text written before the first window opens and after the
// last one closes. Goes to standard output, as UTF-8 when the locale asks.
#pragma once

#include <string_view>

namespace zelm {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Write(std::string_view cp437_text) = 0;
};

// Standard output; converts code page 437 to UTF-8 when the locale's
// character set is UTF-8, raw bytes otherwise.
class StdoutConsole : public Console {
 public:
  StdoutConsole();  // asks the locale (LC_CTYPE from the environment)
  explicit StdoutConsole(bool utf8);
  void Write(std::string_view cp437_text) override;

 private:
  bool utf8_;
};

}  // namespace zelm
