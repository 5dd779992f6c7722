// The local keyboard as DOS gave it: bytes, extended keys as 00h + scan code.
#pragma once

#include <cstdint>

namespace zelm {

inline constexpr uint8_t kKeyExtended = 0x00;
inline constexpr uint8_t kKeyEnter = 0x0D;
inline constexpr uint8_t kKeyBackspace = 0x08;
inline constexpr uint8_t kKeyEscape = 0x1B;
inline constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B,
                         kScanRight = 0x4D, kScanHome = 0x47, kScanEnd = 0x4F,
                         kScanPgUp = 0x49, kScanPgDn = 0x51, kScanIns = 0x52,
                         kScanDel = 0x53;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyAvailable() = 0;
  // Waits for the next byte. Ctrl-C ends the program with exit code 31.
  virtual uint8_t ReadKey() = 0;
};

}  // namespace zelm
