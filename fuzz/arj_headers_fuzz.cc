// The ARJ header reader that gives the tester an upload's entry names.
//
// Input: the bytes of an upload named .ARJ. The reader must stay inside
// the bytes whatever the sizes in them say; every name it gives is one a
// header can carry; bytes put before the archive (a self-extractor) change
// nothing; and an archive written with the names it gave reads back as
// those names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/arj_headers.h"
#include "archive/testing/archive_bytes.h"
#include "fuzz/fuzz_support.h"

namespace zelm {
namespace {

using fuzz::Check;

constexpr size_t kMaxBasicSize = 2600;

void CheckNames(std::string_view bytes) {
  const std::optional<std::vector<std::string>> names = ArjEntryNames(bytes);
  if (!names) return;
  for (const std::string& name : *names) {
    Check(name.size() < kMaxBasicSize, "a name fits in a basic header");
    Check(name.find('\0') == std::string::npos, "a name ends at its NUL");
  }

  // No id byte in the stub, so the stub cannot end in a header id.
  const std::string stub = "MZ" + std::string(37, 'x');
  Check(ArjEntryNames(stub + std::string(bytes)) == names,
        "a stub before the archive changes nothing");

  // Written back with a 30-byte first part and an empty comment, a name
  // longer than this would not fit in a header.
  for (const std::string& name : *names) {
    if (name.size() > kMaxBasicSize - 32) return;
  }
  Check(ArjEntryNames(testing::ArjBytes(*names)) == names,
        "an archive of the names given reads back as those names");
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelm::CheckNames(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
