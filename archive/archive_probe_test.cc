/*
 * Tests the probe functions through small byte images. The tables cover signatures SniffArchive
 * must recognise and near-misses it must reject, MZ and PE header arithmetic, which kinds may
 * follow a program, volume detection from each format's own header fields, and ARJ walking. Whole
 * archives come from the shared testing builders. The local helpers assemble or patch only the
 * bytes each rule reads.
 */
#include "archive/archive_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"
#include "archive/testing/rar_bytes.h"

namespace zelm {
namespace {

using testing::ArjBytes;
using testing::PutLe;

struct SniffCase {
  std::string what;
  std::string bytes;
  ArchiveFormat format;
};

std::ostream& operator<<(std::ostream& out, const SniffCase& c) { return out << c.what; }

// Only "ustar" at 257 matters to SniffArchive; the name at 0 keeps the block from starting with
// any other signature.
std::string TarHead() {
  std::string head(512, '\0');
  head.replace(0, 8, "GAME.EXE");
  head.replace(257, 6, std::string("ustar\0", 6));
  return head;
}

// 2 + 13 + 14 zero bytes (sizes, date, time, CRC and unpacked size) make the 29 bytes IsArcHeader
// needs. A trailing 1Ah makes 30.
std::string ArcHead(const std::string& name, char method = 2) {
  std::string head = "\x1A";
  head.push_back(method);
  std::string field = name;
  field.resize(13, '\0');
  head += field;
  head += std::string(14, '\0');
  return head + "\x1A";
}

std::vector<SniffCase> SniffCases() {
  return {
      {"zip", testing::UnixZipBytes({{"A.TXT", "a"}}), ArchiveFormat::kZip},
      {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
       ArchiveFormat::kZip},
      {"split zip piece", std::string("PK\x07\x08PK\x03\x04", 8),
       ArchiveFormat::kZipSegment},
      {"rar 4", testing::RarBytes({{"A.TXT", "a"}}), ArchiveFormat::kRar4},
      {"rar 5", std::string("Rar!\x1A\x07\x01\x00", 8), ArchiveFormat::kRar5},
      {"7z", std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8), ArchiveFormat::kSevenZip},
      {"cab", std::string("MSCF\0\0\0\0", 8), ArchiveFormat::kCab},
      {"lzh", testing::LzhBytes({"A.TXT"}), ArchiveFormat::kLzh},
      {"lzh level 2", std::string("\x30\x00-lh5-", 7), ArchiveFormat::kLzh},
      {"arj", ArjBytes({"A.TXT"}), ArchiveFormat::kArj},
      {"arc", ArcHead("A.TXT"), ArchiveFormat::kArc},
      {"tar", TarHead(), ArchiveFormat::kTar},
      {"gzip", std::string("\x1F\x8B\x08\x00", 4), ArchiveFormat::kGzip},
      {"bzip2", "BZh91AY&SY", ArchiveFormat::kBzip2},
      {"xz",
       std::string("\xFD"
                   "7zXZ\0",
                   6),
       ArchiveFormat::kXz},
      {"zstd", std::string("\x28\xB5\x2F\xFD", 4), ArchiveFormat::kZstd},
      // What only looks like one.
      {"text", "plain text\n", ArchiveFormat::kNone},
      {"empty", "", ArchiveFormat::kNone},
      {"program", "MZ\x90\x00\x03\x00", ArchiveFormat::kNone},
      {"lzh method unknown", std::string("\x30\x00-lhx-", 7), ArchiveFormat::kNone},
      {"arc mark with a text name", ArcHead("A TXT"), ArchiveFormat::kNone},
      {"arc mark with method 0", ArcHead("A.TXT", 0), ArchiveFormat::kNone},
      {"arc name without its NUL", ArcHead("ABCDEFGHIJKLM"), ArchiveFormat::kNone},
      {"arj id with no header size", std::string("\x60\xEA\x00\x00", 4),
       ArchiveFormat::kNone},
      {"bzip2 without a level", "BZh0", ArchiveFormat::kNone},
  };
}

class Sniff : public ::testing::TestWithParam<SniffCase> {};

TEST_P(Sniff, KnowsTheKindByItsFirstBytes) {
  const SniffCase& c = GetParam();
  // Cut to kSniffBytes, as a caller reads the head of a file.
  const std::string head = c.bytes.substr(0, kSniffBytes);
  EXPECT_EQ(SniffArchive(head), c.format);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Sniff, ::testing::ValuesIn(SniffCases()));

// An MZ header: `pages` of 512 bytes, the last one `last_page` bytes long.
std::string MzHeader(uint16_t last_page, uint16_t pages) {
  std::string head = "MZ";
  PutLe(&head, last_page, 2);
  PutLe(&head, pages, 2);
  // 2 + 2 + 2 + 58 = 64 bytes, enough for PeHeaderOffset's size test. Its zero at 3Ch makes
  // PeHeaderOffset reject it.
  return head + std::string(58, '\0');
}

TEST(MzImageEnd, ComesFromThePagesAndTheLastPagesLength) {
  EXPECT_EQ(MzImageEnd(MzHeader(64, 1)), 64u);
  // A last page of 0 counts as full: 3 × 512 = 1536.
  EXPECT_EQ(MzImageEnd(MzHeader(0, 3)), 1536u);
  // Two full pages plus 100 bytes: 1024 + 100 = 1124.
  EXPECT_EQ(MzImageEnd(MzHeader(100, 3)), 1124u);
  EXPECT_EQ(MzImageEnd(MzHeader(0, 0)), std::nullopt);
  // 600 does not fit a 512-byte page.
  EXPECT_EQ(MzImageEnd(MzHeader(600, 1)), std::nullopt);
  EXPECT_EQ(MzImageEnd("PK\x03\x04"), std::nullopt);
}

// A Windows program's archive lies behind its last section, not behind
// its DOS stub.
TEST(PeSectionsEnd, EndOfTheLastSectionInTheFile) {
  const std::string program = testing::WindowsProgram(3);
  ASSERT_EQ(PeHeaderOffset(program), 0x80u);
  // The stub's image ends exactly where the PE header starts, so only the sections' end, 800h,
  // locates the data behind the program.
  EXPECT_EQ(MzImageEnd(program), 0x80u);
  EXPECT_EQ(PeSectionsEnd(program.substr(0x80)), 0x800u);
  EXPECT_EQ(PeSectionsEnd(testing::WindowsProgram(1).substr(0x80)), 0x400u);

  struct Case {
    const char* what;
    std::string headers;
  };
  const Case none[] = {
      {"no PE signature", "NE" + program.substr(0x82)},
      {"the section table cut short", program.substr(0x80, 24 + 2 * 40)},
      {"no sections", testing::WindowsProgram(0).substr(0x80)},
      {"nothing at all", ""},
  };
  for (const Case& c : none) EXPECT_EQ(PeSectionsEnd(c.headers), std::nullopt) << c.what;
  // A DOS program has no PE header to name.
  EXPECT_EQ(PeHeaderOffset(MzHeader(64, 1)), std::nullopt);
}

TEST(CanFollowProgram, TheKindsOfDosSelfExtractors) {
  for (ArchiveFormat format :
       {ArchiveFormat::kZip, ArchiveFormat::kRar4, ArchiveFormat::kLzh,
        ArchiveFormat::kArj, ArchiveFormat::kArc, ArchiveFormat::kSevenZip,
        ArchiveFormat::kCab}) {
    EXPECT_TRUE(CanFollowProgram(format)) << FormatName(format);
  }
  for (ArchiveFormat format : {ArchiveFormat::kNone, ArchiveFormat::kTar,
                               ArchiveFormat::kGzip, ArchiveFormat::kZipSegment}) {
    EXPECT_FALSE(CanFollowProgram(format)) << FormatName(format);
  }
}

// A ZIP end record with the given disk numbers.
std::string ZipEnd(uint16_t disk, uint16_t directory_disk) {
  std::string end("PK\x05\x06", 4);
  PutLe(&end, disk, 2);
  PutLe(&end, directory_disk, 2);
  // 4 + 2 + 2 + 14 = 22 bytes, the smallest end record; the zeros include an empty comment.
  return end + std::string(14, '\0');
}

// An ARJ archive whose main header or first file header carries `flags`.
std::string ArjWithFlags(uint8_t main_flags, uint8_t file_flags) {
  std::string bytes = ArjBytes({"A.TXT", "B.TXT"});
  // Byte 8 is the main header's flags: 4 bytes of id and size, then offset 4 of its basic part.
  bytes[8] = static_cast<char>(main_flags);
  const size_t file = bytes.find(std::string("\x60\xEA", 2), 4);
  // The next 60h EAh found is taken as the first file header, and its flags byte is likewise 8
  // bytes on.
  bytes[file + 8] = static_cast<char>(file_flags);
  return bytes;
}

struct VolumeCase {
  std::string what;
  ArchiveFormat format;
  std::string bytes;
  bool volume;
};

std::ostream& operator<<(std::ostream& out, const VolumeCase& c) { return out << c.what; }

std::vector<VolumeCase> VolumeCases() {
  std::string cab("MSCF\0\0\0\0", 8);
  // 36 bytes keep the flags word at 30 in range. Setting 02h marks a next cabinet.
  cab.resize(36, '\0');
  std::string next_cab = cab;
  next_cab[30] = 0x02;
  std::string seven("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  seven.resize(32, '\0');
  std::string seven_cut = seven;
  // Room is 32 - 32 = 0, so an offset of 64 lies beyond the bytes.
  seven_cut[12] = 0x40;  // the closing header 64 bytes on: beyond the bytes
  return {
      {"zip", ArchiveFormat::kZip, testing::UnixZipBytes({{"A.TXT", "a"}}), false},
      {"last piece of a split zip", ArchiveFormat::kZip, "data" + ZipEnd(2, 2), true},
      {"split zip's first piece", ArchiveFormat::kZipSegment, "PK\x07\x08", true},
      {"rar", ArchiveFormat::kRar4, testing::RarBytes({{"A.TXT", "a"}}), false},
      {"rar volume", ArchiveFormat::kRar4, testing::RarBytes({{"A.TXT", "a"}}, true),
       true},
      {"cab", ArchiveFormat::kCab, cab, false},
      {"cab with a next cabinet", ArchiveFormat::kCab, next_cab, true},
      {"arj", ArchiveFormat::kArj, ArjBytes({"A.TXT"}), false},
      {"arj with the volume flag", ArchiveFormat::kArj, ArjWithFlags(0x04, 0), true},
      {"arj entry going on in the next", ArchiveFormat::kArj, ArjWithFlags(0, 0x04),
       true},
      {"arj entry begun in the last", ArchiveFormat::kArj, ArjWithFlags(0, 0x08), true},
      {"7z whole", ArchiveFormat::kSevenZip, seven, false},
      {"7z first piece", ArchiveFormat::kSevenZip, seven_cut, true},
  };
}

class Volume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(Volume, IsKnownByItsOwnHeaders) {
  const VolumeCase& c = GetParam();
  EXPECT_EQ(IsVolumePiece(c.format, c.bytes), c.volume);
}

INSTANTIATE_TEST_SUITE_P(Pieces, Volume, ::testing::ValuesIn(VolumeCases()));

TEST(WalkArj, FindsTheEndTheGarbledEntryAndTheSizes) {
  const std::string whole = ArjBytes({"A.TXT", "B.TXT"});
  const ArjWalk plain = WalkArj(whole);
  EXPECT_TRUE(plain.reaches_end);
  EXPECT_FALSE(plain.garbled);
  // Two entries of four bytes each: 4 + 4 = 8.
  EXPECT_EQ(plain.size, 8u);  // "data" twice

  EXPECT_TRUE(WalkArj(ArjWithFlags(0, 0x01)).garbled);
  // Without the last four bytes the walk no longer finds the end header.
  EXPECT_FALSE(WalkArj(whole.substr(0, whole.size() - 4)).reaches_end);
  // No main header at the start, so PastArjHeader yields nothing and the walk never begins.
  EXPECT_FALSE(WalkArj("not an archive").reaches_end);
}

}  // namespace
}  // namespace zelm
