// A ZIP bomb written by hand: one entry of zeros deflated at the highest
// ratio Deflate allows, so that a small upload unpacks to gigabytes.
#pragma once

#include <cstdint>
#include <string>

#include "archive/testing/archive_bytes.h"
#include "platform/testing/host_files.h"

namespace zelm {
namespace hostile {

// Deflate (RFC 1951) bits: values least significant bit first, Huffman codes
// most significant bit first.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
  }
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
  }
  std::string Finish() {
    if (used_ != 0) bytes_.push_back(static_cast<char>(current_));
    used_ = 0;
    current_ = 0;
    return bytes_;
  }

 private:
  void Bit(uint32_t bit) {
    current_ = static_cast<uint8_t>(current_ | (bit << used_));
    if (++used_ == 8) {
      bytes_.push_back(static_cast<char>(current_));
      used_ = 0;
      current_ = 0;
    }
  }
  std::string bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// One fixed-Huffman block: a zero byte, then `repeats` copies of the last
// 258 bytes (distance 1): 1 + 258 * repeats zero bytes in 13 bits a copy.
inline std::string DeflatedZeros(uint32_t repeats) {
  BitWriter out;
  out.Bits(1, 1);     // the last block
  out.Bits(1, 2);     // fixed Huffman codes
  out.Code(0x30, 8);  // literal 0
  for (uint32_t i = 0; i < repeats; ++i) {
    out.Code(0xC0 + (285 - 280), 8);  // length 258
    out.Code(0, 5);                   // distance 1
  }
  out.Code(0, 7);  // end of block
  return out.Finish();
}

inline uint32_t Crc32OfZeros(uint64_t count) {
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    table[n] = c;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (uint64_t i = 0; i < count; ++i) crc = table[crc & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

// A sound ZIP holding one deflated file of zeros, `repeats` * 258 + 1 bytes
// long: a few kilobytes that unpack to megabytes.
inline void WriteZipBomb(const std::string& path, const std::string& entry,
                         uint32_t repeats) {
  const std::string data = DeflatedZeros(repeats);
  const uint32_t size = 1 + 258 * repeats;
  const uint32_t crc = Crc32OfZeros(size);
  const uint32_t packed = static_cast<uint32_t>(data.size());
  const uint32_t name_size = static_cast<uint32_t>(entry.size());
  const uint32_t dos_time = 0x6000, dos_date = (2020 - 1980) << 9 | 6 << 5 | 1;
  std::string out;
  testing::PutLe(&out, 0x04034b50, 4);
  for (uint32_t v : {20u, 0u, 8u, dos_time, dos_date}) testing::PutLe(&out, v, 2);
  for (uint32_t v : {crc, packed, size}) testing::PutLe(&out, v, 4);
  testing::PutLe(&out, name_size, 2);
  testing::PutLe(&out, 0, 2);
  out += entry + data;
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  std::string central;
  testing::PutLe(&central, 0x02014b50, 4);
  for (uint32_t v : {3u << 8 | 20u, 20u, 0u, 8u, dos_time, dos_date})
    testing::PutLe(&central, v, 2);
  for (uint32_t v : {crc, packed, size}) testing::PutLe(&central, v, 4);
  for (uint32_t v : {name_size, 0u, 0u, 0u, 0u}) testing::PutLe(&central, v, 2);
  testing::PutLe(&central, 0100644u << 16, 4);
  testing::PutLe(&central, 0, 4);
  central += entry;
  out += central;
  testing::PutLe(&out, 0x06054b50, 4);
  for (uint32_t v : {0u, 0u, 1u, 1u}) testing::PutLe(&out, v, 2);
  testing::PutLe(&out, static_cast<uint32_t>(central.size()), 4);
  testing::PutLe(&out, central_offset, 4);
  testing::PutLe(&out, 0, 2);
  WriteHostFile(path, out);
}

}  // namespace hostile
}  // namespace zelm
