/*
 * Checks ZipDirectoryNames against ZIP bytes built by ZipBytes, one parameterized gtest case each.
 * Each string is paired with the expected names, or with nullopt where no directory should be
 * found.
 */
#include "archive/zip_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"

namespace zelm {
namespace {

using testing::Layout;
using testing::ZipBytes;
using testing::ZipName;
using Names = std::vector<std::string>;

struct ZipCase {
  std::string what;
  std::string bytes;
  std::optional<Names> names;
};

std::ostream& operator<<(std::ostream& out, const ZipCase& c) { return out << c.what; }

std::vector<ZipCase> Cases() {
  const std::vector<ZipName> two = {{"README.TXT", "README.TXT"},
                                    {"DATA/CON", "DATA/CON"}};
  const Names both = {"README.TXT", "DATA/CON"};
  // The last record's name would run past the end of the bytes.
  std::string cut = ZipBytes(two);
  // rfind finds the last central directory record, DATA/CON's.
  const size_t last = cut.rfind(std::string("PK\x01\x02", 4));
  // Offsets 28 and 29 of a directory record hold its name length; FFFFh runs past the bytes, so
  // README.TXT is read and DATA/CON is not.
  cut[last + 28] = cut[last + 29] = '\xFF';

  // Layout's fourth and fifth arguments add to the recorded offset and size. With offset +7, the
  // end record's position minus the size still finds the directory. With size +3, that position
  // misses and the offset finds it. With both off, neither place holds a directory record.
  return {
      {"the directory's names in order", ZipBytes(two), both},
      {"the directory's name, not the local header's",
       ZipBytes({{"SAFE.TXT", "CON.TXT"}}), Names{"CON.TXT"}},
      {"an archive of no entries", ZipBytes({}), Names{}},
      {"a self-extracting program before the archive",
       ZipBytes(two, Layout(std::string(5000, 'M'), "", false)), both},
      {"a comment after the end record",
       ZipBytes(two, Layout("", std::string(65535, 'c'), false)), both},
      {"a wrong offset: found through the size", ZipBytes(two, Layout("", "", false, 7)),
       both},
      {"a wrong size: found through the offset",
       ZipBytes(two, Layout("", "", false, 0, 3)), both},
      {"size and offset both wrong", ZipBytes(two, Layout("", "", false, 5, 3)),
       std::nullopt},
      {"ZIP64 figures", ZipBytes(two, Layout("", "", true)), both},
      {"ZIP64 after a self-extracting program",
       ZipBytes(two, Layout("MZ stub", "", true)), both},
      {"a name cut short ends the list", cut, Names{"README.TXT"}},
      {"no end record", ZipBytes(two).substr(0, 60), std::nullopt},
      {"empty bytes", "", std::nullopt},
      {"an end record alone, cut", std::string("PK\x05\x06", 4), std::nullopt},
  };
}

class ZipDirectory : public ::testing::TestWithParam<ZipCase> {};

TEST_P(ZipDirectory, GivesTheNamesOfTheCentralDirectory) {
  EXPECT_EQ(ZipDirectoryNames(GetParam().bytes), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Archives, ZipDirectory, ::testing::ValuesIn(Cases()));

}  // namespace
}  // namespace zelm
