/*
 * Checks ArjEntryNames against hand-built byte strings, one parameterized gtest case each. Cases
 * builds headers with ArjHeaderBytes and patches chosen bytes to damage them. Each string is
 * paired with the names expected, or with nullopt when no main header should be found.
 */
#include "archive/arj_headers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"

namespace zelm {
namespace {

using testing::ArjBytes;
using testing::ArjFile;
using testing::ArjHeaderBytes;
using testing::ArjMainHeaderBytes;
using testing::kArjEnd;
using Names = std::vector<std::string>;

// names is nullopt where no main header with a correct CRC should be found; an empty list means an
// archive of no files.
struct ArjCase {
  std::string what;
  std::string bytes;
  std::optional<Names> names;
};

std::ostream& operator<<(std::ostream& out, const ArjCase& c) { return out << c.what; }

// A header of a stored file whose basic size field says `size`.
std::string WithBasicSize(std::string header, uint32_t size) {
  // Bytes 2 and 3, after the two-byte id, hold the basic size low byte first; only 16 bits fit, so
  // 2601 is written as 29h 0Ah.
  header[2] = static_cast<char>(size & 0xFF);
  header[3] = static_cast<char>(size >> 8);
  return header;
}

std::vector<ArjCase> Cases() {
  const std::string main = ArjMainHeaderBytes();
  const std::string one = ArjHeaderBytes(ArjFile("README.TXT", "hello"));
  const std::string con = ArjHeaderBytes(ArjFile("DATA/CON", "x"));
  std::string first_part_too_long = con;
  // Byte 4 is the first part's size, 30 in every built header; F0h (240) is more than DATA/CON's
  // 40-byte basic part.
  first_part_too_long[4] = static_cast<char>(0xF0);
  std::string no_name_end = ArjHeaderBytes(ArjFile("NUL", ""));
  no_name_end.resize(no_name_end.size() - 6 -
                     2);  // CRC, end of extended headers, both NULs
  // The basic part now ends right after "NUL": 30 first-part bytes and 3 name bytes, 33 in all.
  no_name_end = WithBasicSize(no_name_end, static_cast<uint32_t>(no_name_end.size() - 4));
  // Six zero bytes stand where the CRC and the end of the extended headers go.
  no_name_end += std::string(4 + 2, '\0');
  std::string data_runs_out = ArjHeaderBytes(ArjFile("AUX", "0123456789"));
  // Keeps 5 of the 10 data bytes.
  data_runs_out.resize(data_runs_out.size() - 5);

  // Main headers whose CRCs are wrong, of many basic sizes up to the
  // largest, one after the other before the archive.
  std::string near_headers;
  // Each basic size is 30 + name length + 2, so lengths 0 to 2568 span sizes 32 to 2600; type 2
  // with a broken CRC makes each one a candidate the search must check and reject.
  for (size_t name : {0, 1, 17, 300, 1000, 2567, 2568}) {
    near_headers += ArjHeaderBytes({std::string(name, 'N'), "", {}, 2, true});
  }
  // A 2568-byte name gives basic size 2600, the largest accepted.
  const std::string largest_main = ArjHeaderBytes({std::string(2568, 'N'), "", {}, 2});
  // A near-header whose basic part holds the whole archive.
  std::string around = "\x60\xEA";
  // A candidate id and basic size 2600, then the real main header's 30-byte first part,
  // main-header type included.
  testing::PutLe(&around, 2600, 2);
  around += main.substr(4, 30);
  around += main + one + kArjEnd;
  // Pads with 'x' to id, size, 2600 basic bytes and a 4-byte CRC, so the whole 145-byte archive
  // lies inside the candidate's basic part.
  around.resize(4 + 2600 + 4, 'x');

  // In the cut-before-CRC case, dropping 1 + 2 + 3 bytes removes DATA/CON's data byte, the
  // extended-header end and three of the four CRC bytes.
  return {
      {"near-headers of every size before the archive",
       near_headers + main + one + kArjEnd, Names{"README.TXT"}},
      {"a main header of the largest basic size",
       std::string(5000, 'M') + largest_main + one + kArjEnd, Names{"README.TXT"}},
      {"a main header inside a near-header's basic part", around + one,
       Names{"README.TXT"}},
      {"only near-headers", near_headers + one, std::nullopt},
      {"an archive lists its files in order", ArjBytes({"README.TXT", "DATA/CON", "X"}),
       Names{"README.TXT", "DATA/CON", "X"}},
      {"an archive of no files", main + kArjEnd, Names{}},
      {"bytes ending after the main header", main, Names{}},
      {"a self-extracting program before the archive",
       std::string(3000, 'M') + "\x60\xEA" + ArjBytes({"CON"}), Names{"CON"}},
      {"a main header with a wrong CRC is not the archive's",
       ArjMainHeaderBytes(/*wrong_crc=*/true) + ArjHeaderBytes(ArjFile("FAKE", "")) +
           ArjBytes({"PRN"}),
       Names{"PRN"}},
      {"a file header is not a main header", one + kArjEnd, std::nullopt},
      {"extended headers are passed over",
       main + ArjHeaderBytes(ArjFile("A", "data", {"ext one", std::string(300, 'e')})) +
           con + kArjEnd,
       Names{"A", "DATA/CON"}},
      {"data that looks like a header is passed over",
       main + ArjHeaderBytes(ArjFile("A", "\x60\xEA\x00\x00" + kArjEnd)) + con + kArjEnd,
       Names{"A", "DATA/CON"}},
      {"a damaged id ends the list", main + one + "\x61\xEA" + con.substr(2) + kArjEnd,
       Names{"README.TXT"}},
      {"a basic size over 2600 ends the list",
       main + one + WithBasicSize(con, 2601) + std::string(3000, '\0'),
       Names{"README.TXT"}},
      {"a basic size under the first part ends the list",
       main + one + WithBasicSize(con, 15) + kArjEnd, Names{"README.TXT"}},
      {"a first part longer than the basic part ends the list",
       main + one + first_part_too_long + kArjEnd, Names{"README.TXT"}},
      {"a name without its NUL ends at the basic part's end",
       main + no_name_end + kArjEnd, Names{"NUL"}},
      {"data cut short still counts the header's name", main + one + data_runs_out,
       Names{"README.TXT", "AUX"}},
      {"a header cut in its basic part ends the list", main + one + con.substr(0, 20),
       Names{"README.TXT"}},
      {"a header cut before its CRC still counts its name",
       main + con.substr(0, con.size() - 1 - 2 - 3), Names{"DATA/CON"}},
      {"empty bytes", "", std::nullopt},
      {"an id alone", "\x60\xEA", std::nullopt},
      {"not an archive", std::string(100, 'Z'), std::nullopt},
  };
}

class ArjHeaders : public ::testing::TestWithParam<ArjCase> {};

// Compares the whole optional, so finding a list where nullopt is expected fails, as does one name
// too many.
TEST_P(ArjHeaders, GivesTheNamesOfTheFileHeaders) {
  EXPECT_EQ(ArjEntryNames(GetParam().bytes), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Archives, ArjHeaders, ::testing::ValuesIn(Cases()));

}  // namespace
}  // namespace zelm
