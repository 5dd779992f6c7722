#include "archive/arj_headers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelm {
namespace {

// Every header begins with 60h EAh and its basic size, at most 2600 bytes
// (0 marks the end of the archive). The basic part opens with its own
// first-part size, then version, host, flags, method and file type bytes,
// the date, the compressed size at offset 12, ...; the file name follows
// the first part, NUL-terminated, then a comment. A CRC-32 of the basic
// part and any extended headers (each a 16-bit size, the data and a CRC-32,
// ended by a size of 0) follow; then, for a file, its compressed data.
constexpr size_t kMaxBasicSize = 2600;
// Up to and including the compressed size: anything shorter cannot be
// skipped over.
constexpr size_t kMinFirstPart = 16;
constexpr size_t kFileTypeAt = 6;
constexpr size_t kCompressedSizeAt = 12;
constexpr uint8_t kMainHeaderType = 2;

uint8_t Byte(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]);
}

uint32_t Le16(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(Byte(bytes, at) | Byte(bytes, at + 1) << 8);
}

uint32_t Le32(std::string_view bytes, size_t at) {
  return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    table[i] = crc;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t CrcStep(uint32_t crc, uint8_t byte) {
  return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// The CRC-32 of any stretch of at most kMaxBasicSize bytes, found in a few
// dozen steps however long the stretch: the CRC register is linear over the
// bits, so the register of a stretch follows from the registers of the
// prefixes before and after it. Without this, a file full of near-headers
// would cost a whole CRC for every byte.
class StretchCrc {
 public:
  explicit StretchCrc(std::string_view bytes) : bytes_(bytes), zeros_(kMaxBasicSize + 1) {
    // zeros_[n][bit]: what n zero bytes make of a register holding only `bit`.
    for (int bit = 0; bit < 32; ++bit) zeros_[0][bit] = 1u << bit;
    for (size_t n = 1; n <= kMaxBasicSize; ++n) {
      for (int bit = 0; bit < 32; ++bit) zeros_[n][bit] = CrcStep(zeros_[n - 1][bit], 0);
    }
  }

  // The CRC-32 of bytes [at, at + size); size at most kMaxBasicSize, and
  // `at` never below an earlier call's `at` by more than the ring allows.
  uint32_t Of(size_t at, size_t size) {
    const uint32_t before = Prefix(at + size), start = Prefix(at);
    return ~(before ^ Shift(size, 0xFFFFFFFFu ^ start));
  }

 private:
  static constexpr size_t kRing = 4096;  // > kMaxBasicSize + 4
  static_assert(kRing > kMaxBasicSize + 4 && (kRing & (kRing - 1)) == 0);

  // The register after bytes [0, end) fed into a register of 0.
  uint32_t Prefix(size_t end) {
    while (known_ < end) {
      prefixes_[(known_ + 1) % kRing] =
          CrcStep(prefixes_[known_ % kRing], static_cast<uint8_t>(bytes_[known_]));
      ++known_;
    }
    return prefixes_[end % kRing];
  }

  // `value` after `n` zero bytes.
  uint32_t Shift(size_t n, uint32_t value) const {
    const std::array<uint32_t, 32>& columns = zeros_[n];
    uint32_t result = 0;
    // Without branches: the bits of a CRC are as good as random.
    for (int bit = 0; bit < 32; ++bit)
      result ^= columns[bit] & (0u - ((value >> bit) & 1u));
    return result;
  }

  std::string_view bytes_;
  std::vector<std::array<uint32_t, 32>> zeros_;
  std::array<uint32_t, kRing> prefixes_{};  // prefixes_[0] = 0: nothing fed yet
  size_t known_ = 0;
};

// The basic part of the header at `at`, without its id and size; empty at
// the end marker; nothing when the bytes there are no intact header.
std::optional<std::string_view> BasicPart(std::string_view bytes, size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  if (Byte(bytes, at) != 0x60 || Byte(bytes, at + 1) != 0xEA) return std::nullopt;
  const size_t size = Le16(bytes, at + 2);
  if (size == 0) return std::string_view{};
  if (size < kMinFirstPart || size > kMaxBasicSize) return std::nullopt;
  if (bytes.size() - at - 4 < size) return std::nullopt;
  const std::string_view basic = bytes.substr(at + 4, size);
  const size_t first = Byte(basic, 0);
  if (first < kMinFirstPart || first > basic.size()) return std::nullopt;
  return basic;
}

std::string NameOf(std::string_view basic) {
  std::string_view name = basic.substr(Byte(basic, 0));
  return std::string(name.substr(0, name.find('\0')));
}

// Where the header at `at` with basic part `basic` ends: past its CRC and
// its extended headers; nothing when the bytes end first.
std::optional<size_t> PastHeader(std::string_view bytes, size_t at,
                                 std::string_view basic) {
  size_t position = at + 4 + basic.size();
  if (bytes.size() - position < 4) return std::nullopt;
  position += 4;
  for (;;) {
    if (bytes.size() - position < 2) return std::nullopt;
    const size_t extended = Le16(bytes, position);
    position += 2;
    if (extended == 0) return position;
    if (bytes.size() - position < extended + 4) return std::nullopt;
    position += extended + 4;
  }
}

bool IsMainHeader(std::string_view bytes, size_t at, StretchCrc& crc) {
  const std::optional<std::string_view> basic = BasicPart(bytes, at);
  if (!basic || basic->empty() || Byte(*basic, kFileTypeAt) != kMainHeaderType)
    return false;
  const size_t crc_at = at + 4 + basic->size();
  return bytes.size() - crc_at >= 4 &&
         Le32(bytes, crc_at) == crc.Of(at + 4, basic->size());
}

}  // namespace

std::optional<std::vector<std::string>> ArjEntryNames(std::string_view bytes) {
  StretchCrc crc(bytes);
  size_t at = 0;
  while ((at = bytes.find("\x60\xEA", at)) != std::string_view::npos &&
         !IsMainHeader(bytes, at, crc)) {
    ++at;
  }
  if (at == std::string_view::npos) return std::nullopt;

  std::vector<std::string> names;
  std::optional<size_t> next = PastHeader(bytes, at, *BasicPart(bytes, at));
  while (next) {
    at = *next;
    const std::optional<std::string_view> basic = BasicPart(bytes, at);
    if (!basic || basic->empty()) break;
    names.push_back(NameOf(*basic));
    next = PastHeader(bytes, at, *basic);
    if (!next) break;
    const size_t compressed = Le32(*basic, kCompressedSizeAt);
    if (bytes.size() - *next < compressed) break;
    *next += compressed;
  }
  return names;
}

}  // namespace zelm
