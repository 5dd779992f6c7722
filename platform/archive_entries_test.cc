/*
 * Checks that ListArchiveEntries reads entry names from an archive file on disk, or gives nothing.
 * Each FileCase's bytes are written to a fresh temporary file and compared with the names expected
 * for the chosen kind. Further tests check paths that are not plain files, and a symbolic link.
 */
#include "platform/archive_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

using Names = std::vector<std::string>;

// One parameterised case: `names` holds the expected list in order, or nullopt when the bytes must
// not read as `kind` at all.
struct FileCase {
  std::string what;
  std::string bytes;
  ArchiveKind kind;
  std::optional<Names> names;
};

// Lets gtest print a failing case by its description instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const FileCase& c) { return out << c.what; }

std::vector<FileCase> Cases() {
  using testing::ZipBytes;
  std::string truncated_zip = ZipBytes({{"CON", "CON"}, {"B.TXT", "B.TXT"}});
  // The local headers stay whole, so the expected names come from them alone.
  truncated_zip.resize(truncated_zip.size() - 40);  // no end record
  std::string damaged_lzh = testing::LzhBytes({"A.TXT", "PRN"});
  damaged_lzh[damaged_lzh.size() - 8] ^= 0x55;  // the second header's checksum is wrong
  return {
      {"ZIP: central and local names both",
       ZipBytes({{"README.TXT", "README.TXT"}, {"SAFE.TXT", "CON"}}), ArchiveKind::kZip,
       Names{"README.TXT", "SAFE.TXT", "README.TXT", "CON"}},
      {"ZIP without its directory: the local headers", truncated_zip, ArchiveKind::kZip,
       Names{"CON", "B.TXT"}},
      {"ZIP: not a zip", "just text", ArchiveKind::kZip, std::nullopt},
      {"ZIP: an empty file", "", ArchiveKind::kZip, std::nullopt},
      {"ZIP: an ARJ archive", testing::ArjBytes({"CON"}), ArchiveKind::kZip,
       std::nullopt},
      {"ARJ", testing::ArjBytes({"DATA/CON", "B"}), ArchiveKind::kArj,
       Names{"DATA/CON", "B"}},
      {"ARJ: an empty file", "", ArchiveKind::kArj, std::nullopt},
      {"LZH", testing::LzhBytes({"A.TXT", "DIR\\AUX"}), ArchiveKind::kLzh,
       Names{"A.TXT", "DIR/AUX"}},
      {"LZH: a damaged header ends the list", damaged_lzh, ArchiveKind::kLzh,
       Names{"A.TXT"}},
      {"LZH: not an LZH", "just text, no headers at all", ArchiveKind::kLzh,
       std::nullopt},
  };
}

// A fixture, so each case and each place test gets its own TempDir.
class ArchiveEntryFiles : public ::testing::TestWithParam<FileCase> {
 protected:
  TempDir temp_;
};

TEST_P(ArchiveEntryFiles, ReadsTheNamesFromTheFile) {
  const std::string path = temp_.Join("UPLOAD");
  // The temporary stream is closed at the end of this statement, so every byte is on disk before
  // it is read.
  std::ofstream(path, std::ios::binary) << GetParam().bytes;
  EXPECT_EQ(ListArchiveEntries(path, GetParam().kind), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Files, ArchiveEntryFiles, ::testing::ValuesIn(Cases()));

using ArchiveEntryPlaces = ArchiveEntryFiles;

// Nothing to read: no file, a directory, a pipe nobody writes to (which
// must not hold the tester up).
TEST_F(ArchiveEntryPlaces, AnythingButAPlainFileGivesNothing) {
  ASSERT_EQ(mkdir(temp_.Join("DIR.ZIP").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(temp_.Join("PIPE.ZIP").c_str(), 0644), 0);
  for (const char* name : {"MISSING.ZIP", "DIR.ZIP", "PIPE.ZIP"}) {
    // Every kind is tried on each place, so no reader may treat a directory or pipe as an empty
    // archive.
    for (ArchiveKind kind : {ArchiveKind::kZip, ArchiveKind::kArj, ArchiveKind::kLzh}) {
      EXPECT_EQ(ListArchiveEntries(temp_.Join(name), kind), std::nullopt) << name;
    }
  }
}

TEST_F(ArchiveEntryPlaces, ALinkIsFollowedAsTheArchiverWould) {
  std::ofstream(temp_.Join("REAL.ARJ"), std::ios::binary) << testing::ArjBytes({"NUL"});
  // Only the link is passed on; the expected names show that the target's bytes are read.
  ASSERT_EQ(symlink(temp_.Join("REAL.ARJ").c_str(), temp_.Join("LINK.ARJ").c_str()), 0);
  EXPECT_EQ(ListArchiveEntries(temp_.Join("LINK.ARJ"), ArchiveKind::kArj), Names{"NUL"});
}

}  // namespace
}  // namespace zelm
