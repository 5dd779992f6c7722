// RAR 4 archives written by hand, stored (method 30h) only: no free tool
// makes RAR archives, and the tests need RAR bytes all the same.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/testing/archive_bytes.h"

namespace zelm {
namespace testing {

struct RarFile {
  std::string name;
  std::string data;
  bool encrypted = false;  // the password flag only; the data stay as given
};

// A RAR 4 block: the low half of the CRC-32 of everything after the CRC.
inline std::string RarBlock(uint8_t type, uint16_t flags, const std::string& rest,
                            const std::string& data = "") {
  std::string body;
  body.push_back(static_cast<char>(type));
  PutLe(&body, flags, 2);
  PutLe(&body, 2 + body.size() + 2 + rest.size(), 2);
  body += rest;
  std::string out;
  PutLe(&out, Crc32(body) & 0xFFFF, 2);
  return out + body + data;
}

// `volume` sets the main header's volume flag (a piece of a set).
inline std::string RarBytes(const std::vector<RarFile>& files, bool volume = false) {
  std::string out("Rar!\x1A\x07\x00", 7);
  out += RarBlock(0x73, volume ? 0x0001 : 0x0000, std::string(6, '\0'));
  for (const RarFile& file : files) {
    std::string rest;
    PutLe(&rest, file.data.size(), 4);  // packed size
    PutLe(&rest, file.data.size(), 4);  // unpacked size
    rest.push_back(3);                  // made on Unix
    PutLe(&rest, Crc32(file.data), 4);
    PutLe(&rest, 0x50C16000, 4);  // 1 June 2020
    rest.push_back(29);           // version needed: 2.9
    rest.push_back(0x30);         // stored
    PutLe(&rest, file.name.size(), 2);
    PutLe(&rest, 0100644, 4);
    rest += file.name;
    // 8000h: the packed size follows; 0004h: a password.
    const uint16_t flags = static_cast<uint16_t>(0x8000 | (file.encrypted ? 0x0004 : 0));
    out += RarBlock(0x74, flags, rest, file.data);
  }
  return out + RarBlock(0x7B, 0x4000, "");
}

}  // namespace testing
}  // namespace zelm
