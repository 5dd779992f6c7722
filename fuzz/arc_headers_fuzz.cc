// The ARC header reader that gives the tester the entry names of ARC
// archives found inside uploads.
//
// Input: any bytes. The reader must stay inside them whatever the sizes in
// the headers say; every name fits the 13-byte field and holds no NUL; a
// listing that reached the end mark is unchanged by bytes after it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/arc_headers.h"
#include "fuzz/fuzz_support.h"

namespace zelm {
namespace {

using fuzz::Check;

bool SameEntries(const ArcListing& a, const ArcListing& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].name != b.entries[i].name ||
        a.entries[i].size != b.entries[i].size) {
      return false;
    }
  }
  return true;
}

void CheckListing(std::string_view bytes) {
  const std::optional<ArcListing> listing = ArcEntries(bytes);
  if (!listing) return;
  for (const ArcEntry& entry : listing->entries) {
    Check(entry.name.size() <= 13, "a name fits its field");
    Check(entry.name.find('\0') == std::string::npos, "a name ends at its NUL");
  }
  if (listing->complete) {
    const std::string longer = std::string(bytes) + "\x1A\x02trailing bytes";
    const std::optional<ArcListing> again = ArcEntries(longer);
    Check(again && again->complete && SameEntries(*again, *listing),
          "bytes after the end mark change nothing");
  }
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelm::CheckListing(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
