/*
 * Tests ArcEntries on images built by ArcEntryBytes and the two-byte end mark. A case table checks
 * the names read and whether the end mark was reached, for whole, cut, padded-with-junk and
 * non-ARC inputs. One fixed byte string checks names, a size and completeness on bytes laid out as
 * the archiver writes them.
 */
#include "archive/arc_headers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"

namespace zelm {
namespace {

using testing::PutLe;
using Names = std::vector<std::string>;

// One stored entry (method 2) as arc writes it.
std::string ArcEntryBytes(const std::string& name, const std::string& data,
                          char method = 2) {
  std::string out = "\x1A";
  out.push_back(method);
  std::string field = name;
  // Pads with NULs to 13 bytes; a 13-character name leaves no NUL at all, which the "name filling
  // its field" case relies on.
  field.resize(13, '\0');
  out += field;
  PutLe(&out, data.size(), 4);
  // Six zero bytes fill the date, time and CRC, none of which ArcEntries reads.
  PutLe(&out, 0, 6);  // date, time, CRC
  // Method 1 gets no unpacked size, matching the shorter header ArcEntries expects for it.
  if (method != 1) PutLe(&out, data.size(), 4);
  return out + data;
}

// The length is given because the literal's NUL would otherwise end the string after one byte.
const std::string kEnd("\x1A\x00", 2);

struct ArcCase {
  std::string what;
  std::string bytes;
  std::optional<Names> names;
  bool complete;
};

// Lets gtest print a case by its description when it fails.
std::ostream& operator<<(std::ostream& out, const ArcCase& c) { return out << c.what; }

std::vector<ArcCase> Cases() {
  const std::string one = ArcEntryBytes("HELLO.TXT", "hello\n");
  const std::string two = ArcEntryBytes("CON", "x");
  std::string too_long = one;
  // Byte 15 is the lowest byte of the packed size (after 1Ah, method and the 13-byte name), so the
  // size becomes 127. The jump is then 0 + 29 + 127 = 156, past the 37 bytes of too_long + kEnd,
  // so only HELLO.TXT is read.
  too_long[15] = 0x7F;  // a packed size past the end
  return {
      {"two entries", one + two + kEnd, Names{"HELLO.TXT", "CON"}, true},
      {"no entries", kEnd, Names{}, true},
      {"oldest method, no second size", ArcEntryBytes("OLD.TXT", "old", 1) + kEnd,
       Names{"OLD.TXT"}, true},
      {"name filling its field", ArcEntryBytes("ABCDEFGHIJKLM", "x") + kEnd,
       Names{"ABCDEFGHIJKLM"}, true},
      {"no end mark", one + two, Names{"HELLO.TXT", "CON"}, false},
      {"cut in the data", one + two.substr(0, two.size() - 1), Names{"HELLO.TXT", "CON"},
       false},
      {"cut in a header", one + two.substr(0, 10), Names{"HELLO.TXT"}, false},
      {"size past the end", too_long + kEnd, Names{"HELLO.TXT"}, false},
      {"junk after an entry", one + "junk", Names{"HELLO.TXT"}, false},
      {"no header at the start", "MZ" + one, std::nullopt, false},
      {"nothing", "", std::nullopt, false},
  };
}

class ArcHeaders : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcHeaders, GiveTheNamesAndWhetherTheEndWasReached) {
  const ArcCase& c = GetParam();
  const std::optional<ArcListing> listing = ArcEntries(c.bytes);
  // For inputs that are not ARC, only the absence of a listing is compared; names and completeness
  // are not checked.
  ASSERT_EQ(listing.has_value(), c.names.has_value());
  if (!listing) return;
  Names names;
  for (const ArcEntry& entry : listing->entries) names.push_back(entry.name);
  EXPECT_EQ(names, *c.names);
  EXPECT_EQ(listing->complete, c.complete);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArcHeaders, ::testing::ValuesIn(Cases()));

// The 72 bytes hold embedded NULs, so the string is built with its length. The count is two
// entries of 29 header bytes plus 6 data bytes each, then the 2-byte end mark.
TEST(ArcHeaders, ReadWhatTheArcProgramWrites) {
  // arc a T.ARC A.TXT B.TXT, with "hello\n" and "world\n" (arc 5.21q).
  const std::string bytes(
      "\x1a\x02"
      "A.TXT\0\0\0\0\0\0\0\0"
      "\x06\0\0\0\x8d\x5d\x3a\x6c\x34\x5a"
      "\x06\0\0\0"
      "hello\n"
      "\x1a\x02"
      "B.TXT\0\0\0\0\0\0\0\0"
      "\x06\0\0\0\x8d\x5d\x3a\x6c\xaf\x2c"
      "\x06\0\0\0"
      "world\n"
      "\x1a\x00",
      72);
  const std::optional<ArcListing> listing = ArcEntries(bytes);
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->entries.size(), 2u);
  EXPECT_EQ(listing->entries[0].name, "A.TXT");
  EXPECT_EQ(listing->entries[1].name, "B.TXT");
  // Read from the second size field, which method 2 carries.
  EXPECT_EQ(listing->entries[1].size, 6u);
  EXPECT_TRUE(listing->complete);
}

}  // namespace
}  // namespace zelm
