// Archive bytes written by hand, for tests that need headers no archiver
// would write: damaged, prefixed, or naming entries differently in two
// places.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zelm::testing {

inline void PutLe(std::string* out, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    out->push_back(i < 8 ? static_cast<char>(value >> (8 * i) & 0xFF) : '\0');
  }
}

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// --- Programs ----------------------------------------------------------------

// A Windows program of 1024 bytes as a self-extractor's front: a DOS stub
// of 128 bytes naming the PE header at 80h, a file header without optional
// header, and `sections` sections of 512 bytes from 200h on (the last
// ending at 200h + 512 * sections bytes, where the file then ends).
inline std::string WindowsProgram(uint16_t sections = 1) {
  std::string program = "MZ";
  PutLe(&program, 0x80, 2);  // the stub's last page holds 128 bytes
  PutLe(&program, 1, 2);     // in one page
  program.resize(0x3C, '\0');
  PutLe(&program, 0x80, 4);
  program.resize(0x80, '\0');
  program += std::string("PE\0\0", 4);
  PutLe(&program, 0x14C, 2);  // i386
  PutLe(&program, sections, 2);
  PutLe(&program, 0, 12);
  PutLe(&program, 0, 2);  // no optional header
  PutLe(&program, 0x0102, 2);
  for (uint16_t i = 0; i < sections; ++i) {
    std::string section = ".sect" + std::to_string(i);
    section.resize(8, '\0');
    program += section;
    PutLe(&program, 0x200, 4);               // its size in memory
    PutLe(&program, 0x1000 * (i + 1u), 4);   // where it is loaded
    PutLe(&program, 0x200, 4);               // its size in the file
    PutLe(&program, 0x200 + 0x200u * i, 4);  // where it is in the file
    PutLe(&program, 0, 16);
  }
  program.resize(0x200 + 0x200u * sections, '\0');
  return program;
}

// --- ARJ ---------------------------------------------------------------------

struct ArjHeader {
  std::string name;
  std::string data;                   // stored as it is
  std::vector<std::string> extended;  // extended headers' contents
  uint8_t type = 0;                   // 2 for the main header
  bool wrong_crc = false;
};

// One header: id, basic size, a 30-byte first part, name, empty comment,
// the basic part's CRC, the extended headers, the data.
inline std::string ArjHeaderBytes(const ArjHeader& h) {
  std::string basic;
  basic.push_back(30);
  basic +=
      std::string("\x0B\x01\x02\x00\x00", 5);  // version, minimum, host, flags, method
  basic.push_back(static_cast<char>(h.type));
  basic.push_back(0);
  PutLe(&basic, 0x5A8C6000, 4);  // 12 December 2024
  PutLe(&basic, h.data.size(), 4);
  PutLe(&basic, h.data.size(), 4);
  PutLe(&basic, Crc32(h.data), 4);
  PutLe(&basic, 0, 2);
  PutLe(&basic, 0x20, 2);
  PutLe(&basic, 0, 2);
  basic += h.name;
  basic.push_back(0);
  basic.push_back(0);
  std::string out = "\x60\xEA";
  PutLe(&out, basic.size(), 2);
  out += basic;
  PutLe(&out, Crc32(basic) ^ (h.wrong_crc ? 1u : 0u), 4);
  for (const std::string& extended : h.extended) {
    PutLe(&out, extended.size(), 2);
    out += extended;
    PutLe(&out, Crc32(extended), 4);
  }
  PutLe(&out, 0, 2);
  return out + h.data;
}

// A file's header, every field given.
inline ArjHeader ArjFile(std::string name, std::string data,
                         std::vector<std::string> extended = {}) {
  return ArjHeader{std::move(name), std::move(data), std::move(extended), 0, false};
}

inline std::string ArjMainHeaderBytes(bool wrong_crc = false) {
  return ArjHeaderBytes(ArjHeader{"GAME.ARJ", "", {}, 2, wrong_crc});
}

inline const std::string kArjEnd = std::string("\x60\xEA\x00\x00", 4);

// A whole archive of stored files with the given names.
inline std::string ArjBytes(const std::vector<std::string>& names) {
  std::string out = ArjMainHeaderBytes();
  for (const std::string& name : names) out += ArjHeaderBytes(ArjFile(name, "data"));
  return out + kArjEnd;
}

// --- ZIP ---------------------------------------------------------------------

struct ZipName {
  std::string local;    // in the local header
  std::string central;  // in the central directory
  // When set, an Info-ZIP Unicode Path field (7075h) in both headers, tied
  // to the central name by its CRC, which unzip then unpacks under.
  std::string unicode_path = {};
};

// The Info-ZIP Unicode Path extra field naming `path` for a header whose
// own name is `name`.
inline std::string UnicodePathField(const std::string& name, const std::string& path) {
  std::string field;
  PutLe(&field, 0x7075, 2);
  PutLe(&field, 1 + 4 + path.size(), 2);
  PutLe(&field, 1, 1);
  PutLe(&field, Crc32(name), 4);
  return field + path;
}

struct ZipLayout {
  std::string prefix;       // bytes before the archive (a self-extractor)
  std::string comment;      // after the end record
  bool zip64 = false;       // figures in a ZIP64 end record
  int64_t offset_skew = 0;  // added to the recorded directory offset
  int64_t size_skew = 0;    // added to the recorded directory size
};

inline ZipLayout Layout(std::string prefix, std::string comment, bool zip64,
                        int64_t offset_skew = 0, int64_t size_skew = 0) {
  return ZipLayout{std::move(prefix), std::move(comment), zip64, offset_skew, size_skew};
}

// A stored ZIP of empty entries.
inline std::string ZipBytes(const std::vector<ZipName>& names,
                            const ZipLayout& layout = Layout("", "", false)) {
  std::string out = layout.prefix, central;
  for (const ZipName& n : names) {
    const uint64_t offset = out.size() - layout.prefix.size();
    const std::string local_extra =
        n.unicode_path.empty() ? "" : UnicodePathField(n.local, n.unicode_path);
    const std::string central_extra =
        n.unicode_path.empty() ? "" : UnicodePathField(n.central, n.unicode_path);
    PutLe(&out, 0x04034b50, 4);
    PutLe(&out, 10, 2);
    PutLe(&out, 0, 2 * 3 + 2 + 4 * 3);  // flags, method, time, date, CRC, sizes
    PutLe(&out, n.local.size(), 2);
    PutLe(&out, local_extra.size(), 2);
    out += n.local + local_extra;
    PutLe(&central, 0x02014b50, 4);
    PutLe(&central, 20, 2);
    PutLe(&central, 10, 2);
    PutLe(&central, 0, 2 * 4 + 4 * 3);  // flags, method, time, date, CRC, sizes
    PutLe(&central, n.central.size(), 2);
    PutLe(&central, central_extra.size(), 2);
    PutLe(&central, 0, 2 * 3 + 4);  // comment, disk, attributes
    PutLe(&central, offset, 4);
    central += n.central + central_extra;
  }
  const uint64_t directory_offset =
      out.size() - layout.prefix.size() + static_cast<uint64_t>(layout.offset_skew);
  const uint64_t directory_size =
      central.size() + static_cast<uint64_t>(layout.size_skew);
  out += central;
  if (layout.zip64) {
    const uint64_t record = out.size() - layout.prefix.size();
    PutLe(&out, 0x06064b50, 4);
    PutLe(&out, 44, 8);
    PutLe(&out, 45, 2);
    PutLe(&out, 45, 2);
    PutLe(&out, 0, 8);
    PutLe(&out, names.size(), 8);
    PutLe(&out, names.size(), 8);
    PutLe(&out, directory_size, 8);
    PutLe(&out, directory_offset, 8);
    PutLe(&out, 0x07064b50, 4);
    PutLe(&out, 0, 4);
    PutLe(&out, record, 8);
    PutLe(&out, 1, 4);
  }
  PutLe(&out, 0x06054b50, 4);
  PutLe(&out, 0, 4);
  PutLe(&out, layout.zip64 ? 0xFFFF : names.size(), 2);
  PutLe(&out, layout.zip64 ? 0xFFFF : names.size(), 2);
  PutLe(&out, layout.zip64 ? 0xFFFFFFFF : directory_size, 4);
  PutLe(&out, layout.zip64 ? 0xFFFFFFFF : directory_offset, 4);
  PutLe(&out, layout.comment.size(), 2);
  return out + layout.comment;
}

// One file of a stored ZIP made by a Unix host.
struct ZipEntry {
  std::string name;
  std::string data;         // a link's target for a link
  uint32_t mode = 0100644;  // host mode: 040755 a directory, 0120777 a link
  bool wrong_crc = false;   // damaged data
};

// A stored ZIP made by a Unix host, entries as given, dated 1 June 2020.
inline std::string UnixZipBytes(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  const uint32_t dos_time = 0x6000, dos_date = (2020 - 1980) << 9 | 6 << 5 | 1;
  for (const ZipEntry& e : entries) {
    const uint64_t offset = out.size();
    const uint32_t crc = Crc32(e.data) ^ (e.wrong_crc ? 0x1234u : 0u);
    // From the version needed to the name's length: the same in both headers.
    auto put_file_fields = [&](std::string* header) {
      PutLe(header, 10, 2);
      PutLe(header, 0, 4);  // flags, method
      PutLe(header, dos_time, 2);
      PutLe(header, dos_date, 2);
      PutLe(header, crc, 4);
      PutLe(header, e.data.size(), 4);
      PutLe(header, e.data.size(), 4);
      PutLe(header, e.name.size(), 2);
    };
    PutLe(&out, 0x04034b50, 4);
    put_file_fields(&out);
    PutLe(&out, 0, 2);  // extra
    out += e.name + e.data;

    PutLe(&central, 0x02014b50, 4);
    PutLe(&central, 3 << 8 | 20,
          2);  // made by Unix: the mode is in the external attributes
    put_file_fields(&central);
    PutLe(&central, 0, 2 * 4);  // extra, comment, disk, internal attributes
    PutLe(&central, static_cast<uint64_t>(e.mode) << 16, 4);
    PutLe(&central, offset, 4);
    central += e.name;
  }
  const uint64_t central_offset = out.size();
  out += central;
  PutLe(&out, 0x06054b50, 4);
  PutLe(&out, 0, 4);
  PutLe(&out, entries.size(), 2);
  PutLe(&out, entries.size(), 2);
  PutLe(&out, central.size(), 4);
  PutLe(&out, central_offset, 4);
  PutLe(&out, 0, 2);
  return out;
}

// --- LZH ---------------------------------------------------------------------

inline uint16_t Crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char byte : data) {
    crc = static_cast<uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
  }
  return crc;
}

// One stored (-lh0-) file with a level-0 header; `stamp` is the DOS date
// (high half) and time.
inline std::string LzhFileBytes(const std::string& name, const std::string& data,
                                uint32_t stamp = 0x5A8C6000) {
  std::string header = "-lh0-";
  PutLe(&header, data.size(), 4);
  PutLe(&header, data.size(), 4);
  PutLe(&header, stamp, 4);
  header += std::string("\x20\x00", 2);  // attribute, level
  header.push_back(static_cast<char>(name.size()));
  header += name;
  PutLe(&header, Crc16(data), 2);
  unsigned sum = 0;
  for (unsigned char byte : header) sum += byte;
  std::string out;
  out.push_back(static_cast<char>(header.size()));
  out.push_back(static_cast<char>(sum & 0xFF));
  return out + header + data;
}

// Stored files with level-0 headers, each holding "data".
inline std::string LzhBytes(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += LzhFileBytes(name, "data");
  out.push_back('\0');
  return out;
}

}  // namespace zelm::testing
