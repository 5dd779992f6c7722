/*
 * Reads an ARC archive's chain of headers from offset zero. Each header is a 1Ah byte and a
 * method, followed by its packed data. Each header yields an entry with its NUL-ended name and two
 * sizes; method 1 stores only one size. The walk then jumps over the packed data to the next
 * header. Method 0 ends the walk as complete. A cut header, data that runs past the bytes, or a
 * byte other than 1Ah where a header belongs ends it incomplete.
 */
#include "archive/arc_headers.h"

namespace zelm {
namespace {

constexpr uint8_t kArcMark = 0x1A;
constexpr size_t kNameField = 13;
// Mark, method, name, packed size, date, time, CRC; then the unpacked size.
constexpr size_t kOldHeader = 2 + kNameField + 4 + 2 + 2 + 2;
constexpr size_t kHeader = kOldHeader + 4;

uint32_t Long(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // i counts down from 3, so byte at+3 lands highest: the value is little-endian. The caller must
  // already have checked that four bytes remain.
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<ArcListing> ArcEntries(std::string_view bytes) {
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != kArcMark) return std::nullopt;
  ArcListing listing;
  size_t at = 0;
  while (at + 2 <= bytes.size() && static_cast<uint8_t>(bytes[at]) == kArcMark) {
    const uint8_t method = static_cast<uint8_t>(bytes[at + 1]);
    if (method == 0) {
      listing.complete = true;
      return listing;
    }
    const size_t header = method == 1 ? kOldHeader : kHeader;
    // The loop condition keeps at + 2 <= size, so this subtraction cannot wrap.
    if (bytes.size() - at < header) return listing;
    const std::string_view field = bytes.substr(at + 2, kNameField);
    ArcEntry entry;
    entry.name = std::string(field.substr(0, field.find('\0')));
    entry.packed_size = Long(bytes, at + 2 + kNameField);
    entry.size = method == 1 ? entry.packed_size : Long(bytes, at + kOldHeader);
    listing.entries.push_back(std::move(entry));
    // Summed in 64 bits so that a packed size near 4 GiB cannot wrap a 32-bit size_t.
    const uint64_t next = uint64_t{at} + header + listing.entries.back().packed_size;
    if (next > bytes.size()) return listing;
    at = static_cast<size_t>(next);
  }
  return listing;
}

}  // namespace zelm
