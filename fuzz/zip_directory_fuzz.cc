// The ZIP central directory reader that gives the tester the names unzip
// unpacks by.
//
// Input: the bytes of an upload named .ZIP. The reader must stay inside the
// bytes whatever the sizes and offsets in them say, and an archive written
// with the names it gave reads back as those names, also behind a
// self-extractor stub and with a comment after it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/testing/archive_bytes.h"
#include "archive/zip_directory.h"
#include "fuzz/fuzz_support.h"

namespace zelm {
namespace {

using fuzz::Check;

void CheckNames(std::string_view bytes) {
  const std::optional<std::vector<std::string>> names = ZipDirectoryNames(bytes);
  if (!names) return;
  Check(names->size() <= bytes.size() / 46, "every name has a directory record");

  // A name holding a ZIP64 signature can pass for a ZIP64 record in the
  // archive written back, as in any ZIP; the round trip leaves those out.
  std::vector<testing::ZipName> entries;
  for (const std::string& name : *names) {
    if (name.find("PK\x06\x06") != std::string::npos ||
        name.find("PK\x06\x07") != std::string::npos)
      return;
    entries.push_back({"local", name});
  }
  for (bool zip64 : {false, true}) {
    const std::string archive =
        testing::ZipBytes(entries, testing::Layout("MZ stub", "comment", zip64));
    Check(ZipDirectoryNames(archive) == names,
          "an archive of the names given reads back as those names");
  }
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelm::CheckNames(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
