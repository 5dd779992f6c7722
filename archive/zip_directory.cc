#include "archive/zip_directory.h"

#include <cstdint>

namespace zelm {
namespace {

constexpr std::string_view kEndSignature = "PK\x05\x06";
constexpr std::string_view kEnd64Signature = "PK\x06\x06";
constexpr std::string_view kLocator64Signature = "PK\x06\x07";
constexpr std::string_view kDirectorySignature = "PK\x01\x02";
constexpr size_t kEndSize = 22;
constexpr size_t kLocator64Size = 20;
constexpr size_t kEnd64Size = 56;
constexpr size_t kDirectoryRecordSize = 46;
constexpr size_t kMaxCommentSize = 0xFFFF;

uint64_t Le(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  }
  return value;
}

bool SignatureAt(std::string_view bytes, size_t at, std::string_view signature) {
  return at <= bytes.size() && bytes.size() - at >= signature.size() &&
         bytes.substr(at, signature.size()) == signature;
}

// Where the end record of the central directory lies, searched from the end.
std::optional<size_t> FindEnd(std::string_view bytes) {
  if (bytes.size() < kEndSize) return std::nullopt;
  const size_t last = bytes.size() - kEndSize;
  const size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  for (size_t at = last + 1; at-- > first;) {
    if (SignatureAt(bytes, at, kEndSignature)) return at;
  }
  return std::nullopt;
}

struct DirectoryPlace {
  size_t end = 0;       // where the record after the directory begins
  uint64_t size = 0;    // the directory's size
  uint64_t offset = 0;  // its offset as recorded
};

DirectoryPlace PlaceOf(std::string_view bytes, size_t end) {
  DirectoryPlace place{end, Le(bytes, end + 12, 4), Le(bytes, end + 16, 4)};
  // A ZIP64 archive keeps the true figures in a record of its own, found
  // through the locator just before the end record.
  if (end < kLocator64Size ||
      !SignatureAt(bytes, end - kLocator64Size, kLocator64Signature))
    return place;
  const size_t locator = end - kLocator64Size;
  // Writers put the record just before the locator; its recorded offset
  // does not count data prepended to the archive.
  size_t record = locator >= kEnd64Size ? locator - kEnd64Size : bytes.size();
  const uint64_t recorded = Le(bytes, locator + 8, 8);
  if (!SignatureAt(bytes, record, kEnd64Signature) && recorded < locator)
    record = static_cast<size_t>(recorded);
  if (!SignatureAt(bytes, record, kEnd64Signature) || bytes.size() - record < kEnd64Size)
    return place;
  return DirectoryPlace{record, Le(bytes, record + 40, 8), Le(bytes, record + 48, 8)};
}

constexpr uint64_t kUnicodePathField = 0x7075;
// Version byte and the CRC of the header's own name.
constexpr size_t kUnicodePathHead = 5;

// The name of an Info-ZIP Unicode Path field among `extra`, which unzip
// unpacks under in place of the header's name; nothing when there is none.
std::optional<std::string> UnicodePath(std::string_view extra) {
  size_t at = 0;
  while (extra.size() - at >= 4) {
    const uint64_t id = Le(extra, at, 2);
    const size_t size = Le(extra, at + 2, 2);
    at += 4;
    if (extra.size() - at < size) break;
    if (id == kUnicodePathField && size >= kUnicodePathHead)
      return std::string(extra.substr(at + kUnicodePathHead, size - kUnicodePathHead));
    at += size;
  }
  return std::nullopt;
}

std::vector<std::string> DirectoryNames(std::string_view bytes, size_t at) {
  std::vector<std::string> names;
  while (SignatureAt(bytes, at, kDirectorySignature) &&
         bytes.size() - at >= kDirectoryRecordSize) {
    const size_t name_size = Le(bytes, at + 28, 2);
    const size_t extra_size = Le(bytes, at + 30, 2);
    const size_t comment_size = Le(bytes, at + 32, 2);
    at += kDirectoryRecordSize;
    if (bytes.size() - at < name_size) break;
    names.emplace_back(bytes.substr(at, name_size));
    const size_t rest = name_size + extra_size + comment_size;
    if (bytes.size() - at < rest) break;
    // Whether unzip takes the Unicode name depends on a CRC and on how it
    // was built: both names count.
    if (std::optional<std::string> unicode =
            UnicodePath(bytes.substr(at + name_size, extra_size))) {
      names.push_back(std::move(*unicode));
    }
    at += rest;
  }
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> ZipDirectoryNames(std::string_view bytes) {
  const std::optional<size_t> end = FindEnd(bytes);
  if (!end) return std::nullopt;
  const DirectoryPlace place = PlaceOf(bytes, *end);
  if (place.size > 0 && place.size <= place.end) {
    const size_t shifted = place.end - static_cast<size_t>(place.size);
    if (SignatureAt(bytes, shifted, kDirectorySignature))
      return DirectoryNames(bytes, shifted);
  }
  if (place.offset < bytes.size() &&
      SignatureAt(bytes, static_cast<size_t>(place.offset), kDirectorySignature))
    return DirectoryNames(bytes, static_cast<size_t>(place.offset));
  // An archive with no entries has an empty directory.
  if (place.size == 0) return std::vector<std::string>{};
  return std::nullopt;
}

}  // namespace zelm
