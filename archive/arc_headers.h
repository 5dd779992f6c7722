// The entries an ARC archive's headers carry, read from its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

struct ArcEntry {
  std::string name;
  uint32_t packed_size = 0;
  uint32_t size = 0;  // as stored; the oldest method keeps no second size
};

struct ArcListing {
  std::vector<ArcEntry> entries;
  // True when the headers lead to the end mark (1Ah 00h) within the bytes;
  // false when they run off the end or break off at a byte that is no header.
  bool complete = false;
};

// Reads the headers from the first byte on, each followed by its packed
// data: 1Ah, the method, a 13-byte name, the packed size, date, time, CRC
// and (for every method but 1) the unpacked size. Nothing when the bytes do
// not begin with a header.
std::optional<ArcListing> ArcEntries(std::string_view bytes);

}  // namespace zelm
