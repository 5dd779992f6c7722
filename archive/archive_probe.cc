/*
 * Classifies a file's bytes by archive signature. It then reads only the few header fields needed
 * for narrower questions: where a DOS or Windows program ends before an archive behind it, whether
 * an archive is one piece of a volume set, and what ARJ's file headers add up to. The
 * little-endian readers built on Byte read zero past the end, so most checks make no length tests
 * of their own. ARJ traversal goes through PastArjHeader, which skips the basic part, CRC and
 * extended headers; callers then add the compressed size to reach the next header.
 */
#include "archive/archive_probe.h"

#include <algorithm>
#include <string>

namespace zelm {
namespace {

// Past the end this yields 0, so a truncated field reads as a smaller number instead of reading
// out of range.
uint8_t Byte(std::string_view bytes, size_t at) {
  return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
}

uint16_t Word(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(Byte(bytes, at) | Byte(bytes, at + 1) << 8);
}

uint32_t Long(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(Word(bytes, at)) |
         static_cast<uint32_t>(Word(bytes, at + 2)) << 16;
}

uint64_t Quad(std::string_view bytes, size_t at) {
  return static_cast<uint64_t>(Long(bytes, at)) |
         static_cast<uint64_t>(Long(bytes, at + 4)) << 32;
}

// The size test runs first, so substr is never called with a start past the end.
bool StartsWith(std::string_view bytes, std::string_view mark, size_t at = 0) {
  return bytes.size() >= at + mark.size() && bytes.substr(at, mark.size()) == mark;
}

using namespace std::string_view_literals;

// Checks the method id at offsets 2 to 6. For example, "-lh5-" passes with family 'h' and level
// '5', while "-lhx-" fails on its level.
bool IsLzhMethod(std::string_view head) {
  if (head.size() < 7 || head[2] != '-' || head[3] != 'l' || head[6] != '-') return false;
  const char family = head[4];
  const char level = head[5];
  const bool known_level = (level >= '0' && level <= '7') || level == 'd' || level == 's';
  return (family == 'h' || family == 'z') && known_level;
}

// ARC: 1Ah, a method, then a 13-byte name ended by a NUL.
bool IsArcHeader(std::string_view head) {
  // The 29-byte minimum also keeps the loop's direct head[2 + length] reads in range, since they
  // go no further than offset 14.
  if (head.size() < 29 || Byte(head, 0) != 0x1A) return false;
  const uint8_t method = Byte(head, 1);
  if (method < 1 || method > 11) return false;
  size_t length = 0;
  // A space, a control byte or a byte of 7Fh or above rejects the header.
  while (length < 13 && head[2 + length] != '\0') {
    const uint8_t c = Byte(head, 2 + length);
    if (c <= 0x20 || c >= 0x7F) return false;
    ++length;
  }
  // An empty name, or 13 characters with no NUL after them, is rejected.
  return length > 0 && length < 13;
}

bool IsArjMainHeader(std::string_view head) {
  if (!StartsWith(head, "\x60\xEA"sv)) return false;
  const uint16_t size = Word(head, 2);
  // A basic size of 0 would be ARJ's end header, not a main header.
  return size > 0 && size <= 2600;
}

// Where the headers after ARJ's main header begin (past its extended
// headers), or nothing when the bytes end first.
std::optional<size_t> PastArjHeader(std::string_view bytes, size_t at) {
  if (!StartsWith(bytes, "\x60\xEA"sv, at)) return std::nullopt;
  const uint16_t size = Word(bytes, at + 2);
  if (size == 0) return std::nullopt;
  // Skips the id and size (4 bytes), the basic part and its 4-byte CRC. Each extended header is a
  // 2-byte size, its data and a 4-byte CRC, and a size of 0 ends them. For example, with a basic
  // size of 30 and no extended headers, pos is 38 and the result is 40.
  size_t pos = at + 4 + size + 4;
  for (;;) {
    if (pos + 2 > bytes.size()) return std::nullopt;
    const uint16_t extended = Word(bytes, pos);
    pos += 2;
    if (extended == 0) return pos;
    pos += size_t{extended} + 4;
  }
}

constexpr uint8_t kArjGarbled = 0x01;
constexpr uint8_t kArjVolume = 0x04;   // continues in the next volume
constexpr uint8_t kArjExtFile = 0x08;  // began in the volume before

// The flags of each ARJ file header in turn, until `stop` says so.
template <typename Stop>
bool AnyArjFileHeader(std::string_view bytes, Stop stop) {
  std::optional<size_t> pos = PastArjHeader(bytes, 0);
  // Ends at the end header (basic size 0), at bytes that are no header, or when a header runs past
  // the bytes.
  while (pos && StartsWith(bytes, "\x60\xEA"sv, *pos) && Word(bytes, *pos + 2) != 0) {
    const size_t header = *pos + 4;
    // Offset 4 of the basic part is the flags byte and offset 12 the compressed size. The
    // compressed size is added after PastArjHeader to step over the file's data.
    if (stop(Byte(bytes, header + 4))) return true;
    const uint32_t compressed = Long(bytes, header + 12);
    pos = PastArjHeader(bytes, *pos);
    // The data may end past the bytes; the StartsWith at the loop head then fails.
    if (pos) *pos += compressed;
  }
  return false;
}

bool ArjIsVolume(std::string_view bytes) {
  // The main header's flags byte: 4 bytes of id and size, then offset 4 of its basic part.
  if ((Byte(bytes, 4 + 4) & kArjVolume) != 0) return true;
  return AnyArjFileHeader(
      bytes, [](uint8_t flags) { return (flags & (kArjVolume | kArjExtFile)) != 0; });
}

bool ZipIsVolume(std::string_view bytes) {
  if (bytes.size() < 22) return false;
  const size_t last = bytes.size() - 22;
  // The end record is 22 bytes and may be followed by a comment of up to 65535 bytes, so the
  // search goes backward over at most that span.
  const size_t first = last > 65535 ? last - 65535 : 0;
  // Starting at last + 1 with a post-decrement tests last first and first last, without wrapping
  // when first is 0.
  for (size_t at = last + 1; at-- > first;) {
    if (!StartsWith(bytes, "PK\x05\x06"sv, at)) continue;
    const uint16_t disk = Word(bytes, at + 4);
    const uint16_t directory_disk = Word(bytes, at + 6);
    // Values of 0xFFFF defer to the ZIP64 records. Otherwise any nonzero disk means a split set,
    // as with ZipEnd(2, 2) in the tests.
    if (disk != 0xFFFF && directory_disk != 0xFFFF)
      return disk != 0 || directory_disk != 0;
    // ZIP64: the locator before the end record counts the disks.
    if (at >= 20 && StartsWith(bytes, "PK\x06\x07"sv, at - 20)) {
      // The 20-byte locator sits just before the end record; offset 16 holds the total number of
      // disks.
      return Long(bytes, at - 20 + 16) > 1;
    }
    // The first end record found from the back decides; without a locator it counts as not a
    // volume.
    return false;
  }
  return false;
}

// RAR 5's variable-length numbers: seven bits a byte, lowest first.
std::optional<uint64_t> ReadVint(std::string_view bytes, size_t* at) {
  uint64_t value = 0;
  // At most ten bytes. A byte with its top bit clear ends the number; for example, 81h 01h gives 1
  // | 1 << 7 = 129.
  for (int shift = 0; shift < 64; shift += 7) {
    if (*at >= bytes.size()) return std::nullopt;
    const uint8_t b = Byte(bytes, (*at)++);
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

bool Rar5IsVolume(std::string_view bytes) {
  // Reads the header size, type and flags after the 12 bytes. Type 1 is required. Flag bits 0 and
  // 1 each add one more number, which is read and skipped before the archive flags.
  size_t at = 8 + 4;  // signature, header CRC
  const std::optional<uint64_t> size = ReadVint(bytes, &at);
  const std::optional<uint64_t> type = ReadVint(bytes, &at);
  const std::optional<uint64_t> flags = ReadVint(bytes, &at);
  if (!size || !type || !flags || *type != 1) return false;
  if ((*flags & 0x01) != 0 && !ReadVint(bytes, &at)) return false;
  if ((*flags & 0x02) != 0 && !ReadVint(bytes, &at)) return false;
  const std::optional<uint64_t> archive_flags = ReadVint(bytes, &at);
  return archive_flags && (*archive_flags & 0x01) != 0;
}

}  // namespace

// Multi-byte signatures are tested before ARC, whose check rests on one mark byte plus a plausible
// header. The RAR 4 mark ends in 00h and RAR 5's in 01h 00h, so the two never overlap. "ustar" at
// 257 needs 262 bytes, within kSniffBytes.
ArchiveFormat SniffArchive(std::string_view head) {
  if (StartsWith(head, "PK\x03\x04"sv) || StartsWith(head, "PK\x05\x06"sv) ||
      StartsWith(head, "PK00PK\x03\x04"sv)) {
    return ArchiveFormat::kZip;
  }
  if (StartsWith(head, "PK\x07\x08"sv)) return ArchiveFormat::kZipSegment;
  if (StartsWith(head, "Rar!\x1A\x07\x00"sv)) return ArchiveFormat::kRar4;
  if (StartsWith(head, "Rar!\x1A\x07\x01\x00"sv)) return ArchiveFormat::kRar5;
  if (StartsWith(head, "7z\xBC\xAF\x27\x1C"sv)) return ArchiveFormat::kSevenZip;
  if (StartsWith(head, "MSCF\0\0\0\0"sv)) return ArchiveFormat::kCab;
  if (IsArjMainHeader(head)) return ArchiveFormat::kArj;
  if (IsLzhMethod(head)) return ArchiveFormat::kLzh;
  if (StartsWith(head, "ustar"sv, 257)) return ArchiveFormat::kTar;
  if (StartsWith(head, "\x1F\x8B\x08"sv)) return ArchiveFormat::kGzip;
  if (StartsWith(head, "BZh"sv) && Byte(head, 3) >= '1' && Byte(head, 3) <= '9') {
    return ArchiveFormat::kBzip2;
  }
  if (StartsWith(head,
                 "\xFD"
                 "7zXZ\0"sv))
    return ArchiveFormat::kXz;
  if (StartsWith(head, "\x28\xB5\x2F\xFD"sv)) return ArchiveFormat::kZstd;
  if (IsArcHeader(head)) return ArchiveFormat::kArc;
  return ArchiveFormat::kNone;
}

bool CanFollowProgram(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip:
    case ArchiveFormat::kRar4:
    case ArchiveFormat::kRar5:
    case ArchiveFormat::kLzh:
    case ArchiveFormat::kArj:
    case ArchiveFormat::kArc:
    case ArchiveFormat::kSevenZip:
    case ArchiveFormat::kCab:
      return true;
    default:
      return false;
  }
}

std::optional<uint64_t> MzImageEnd(std::string_view head) {
  if (!StartsWith(head, "MZ"sv) && !StartsWith(head, "ZM"sv)) return std::nullopt;
  if (head.size() < 6) return std::nullopt;
  const uint16_t last_page = Word(head, 2);
  const uint16_t pages = Word(head, 4);
  // A last page of 512 or more cannot fit a 512-byte page. Zero pages means no image.
  if (pages == 0 || last_page >= 512) return std::nullopt;
  uint64_t end = uint64_t{pages} * 512;
  // A last page of 0 means the last page is full. For example, 3 pages with 100 bytes in the last
  // give 1536 - 412 = 1124.
  if (last_page != 0) end -= 512 - last_page;
  return end;
}

std::optional<uint64_t> PeHeaderOffset(std::string_view head) {
  if (!MzImageEnd(head) || head.size() < 0x40) return std::nullopt;
  const uint32_t at = Long(head, 0x3C);
  // Within the headers' reach of a plausible program, past the MZ header.
  if (at < 0x40 || at > (1u << 20)) return std::nullopt;
  return at;
}

std::optional<uint64_t> PeSectionsEnd(std::string_view headers) {
  if (headers.size() < 24 || !StartsWith(headers, "PE\0\0"sv)) return std::nullopt;
  // After the 4-byte signature, the file header holds the section count at offset 6 and the
  // optional header's size at offset 20. The section table starts past both.
  const uint16_t sections = Word(headers, 6);
  const size_t table = 24 + size_t{Word(headers, 20)};
  uint64_t end = 0;
  for (size_t i = 0; i < sections; ++i) {
    const size_t at = table + i * 40;
    // A table cut short gives nothing rather than an end from only some sections.
    if (at + 40 > headers.size()) return std::nullopt;
    const uint32_t raw_size = Long(headers, at + 16);
    const uint32_t raw_start = Long(headers, at + 20);
    // Each 40-byte entry holds its size on disk at 16 and its file offset at 20. Sections with no
    // file data are left out, and the furthest end wins.
    if (raw_size != 0) end = std::max<uint64_t>(end, uint64_t{raw_start} + raw_size);
  }
  if (end == 0) return std::nullopt;
  return end;
}

std::string_view SlotSuffixOf(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip:
      return "ZIP";
    case ArchiveFormat::kArj:
      return "ARJ";
    case ArchiveFormat::kLzh:
      return "LZH";
    case ArchiveFormat::kArc:
      return "ARC";
    default:
      return "";
  }
}

std::string_view FormatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kNone:
      return "no archive";
    case ArchiveFormat::kZip:
    case ArchiveFormat::kZipSegment:
      return "ZIP";
    case ArchiveFormat::kRar4:
    case ArchiveFormat::kRar5:
      return "RAR";
    case ArchiveFormat::kSevenZip:
      return "7z";
    case ArchiveFormat::kCab:
      return "CAB";
    case ArchiveFormat::kLzh:
      return "LZH";
    case ArchiveFormat::kArj:
      return "ARJ";
    case ArchiveFormat::kArc:
      return "ARC";
    case ArchiveFormat::kTar:
      return "TAR";
    case ArchiveFormat::kGzip:
      return "gzip";
    case ArchiveFormat::kBzip2:
      return "bzip2";
    case ArchiveFormat::kXz:
      return "xz";
    case ArchiveFormat::kZstd:
      return "zstd";
  }
  // Reached only for a value that names no enumerator.
  return "archive";
}

bool IsVolumePiece(ArchiveFormat format, std::string_view bytes) {
  switch (format) {
    case ArchiveFormat::kZipSegment:
      return true;
    case ArchiveFormat::kZip:
      return ZipIsVolume(bytes);
    case ArchiveFormat::kRar4:
      // The main header after the 7-byte mark: CRC, type 73h, flags.
      return Byte(bytes, 9) == 0x73 && (Word(bytes, 10) & 0x0001) != 0;
    case ArchiveFormat::kRar5:
      return Rar5IsVolume(bytes);
    case ArchiveFormat::kCab:
      // Flags: a cabinet before this one, or one after it.
      return (Word(bytes, 30) & 0x0003) != 0;
    case ArchiveFormat::kArj:
      return ArjIsVolume(bytes);
    case ArchiveFormat::kSevenZip:
      // A start header whose closing header lies beyond the bytes is treated as one piece of a
      // split set.
      return SevenZipCutShort(bytes);
    default:
      return false;
  }
}

bool SevenZipCutShort(std::string_view bytes) {
  if (bytes.size() < 32) return true;
  // The 32-byte start header holds the closing header's offset at 12 and its size at 20, both
  // counted from the start header's end.
  const uint64_t offset = Quad(bytes, 12);
  const uint64_t size = Quad(bytes, 20);
  const uint64_t room = bytes.size() - 32;
  // Compared in two steps so that offset + size cannot overflow. For example, offset 64 with room
  // 0 gives true.
  return offset > room || size > room - offset;
}

ArjWalk WalkArj(std::string_view bytes) {
  ArjWalk walk;
  std::optional<size_t> pos = PastArjHeader(bytes, 0);
  while (pos && StartsWith(bytes, "\x60\xEA"sv, *pos)) {
    if (Word(bytes, *pos + 2) == 0) {
      walk.reaches_end = true;
      break;
    }
    const size_t header = *pos + 4;
    if ((Byte(bytes, header + 4) & kArjGarbled) != 0) walk.garbled = true;
    // Sums the 32-bit field at offset 16 of each file header's basic part.
    walk.size += Long(bytes, header + 16);
    const uint32_t compressed = Long(bytes, header + 12);
    // The same stepping as AnyArjFileHeader, but it also records reaching the end header instead
    // of stopping early.
    pos = PastArjHeader(bytes, *pos);
    if (pos) *pos += compressed;
  }
  return walk;
}

}  // namespace zelm
