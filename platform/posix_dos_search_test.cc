/*
 * Exercises directory search, attribute reading and HasUnsearchableDirectories of the host-backed
 * DOS file system over real host files. The Search helper runs a search to its end and collects
 * name and attribute pairs, so each test compares a whole ordered listing. Listings come in byte
 * order, with "." and ".." first below the root. Tests that set user.DOSATTRIB return early once
 * RequireUserXattrs has marked them skipped.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "platform/testing/host_drives.h"

namespace zelm {
namespace {

using PosixDosSearchTest = HostDrivesTest;

// Equality and printing let EXPECT_EQ compare whole listings and show both sides.
struct Found {
  std::string name;
  uint8_t attribute;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << found.name << "/" << std::hex << int{found.attribute};
}

std::vector<Found> Search(DosFileSystem& fs, const std::string& pattern, uint8_t mask,
                          DosError* end = nullptr) {
  std::vector<Found> found;
  SearchEntry entry;
  DosError error = fs.FindFirst(pattern, mask, &entry);
  // FindFirst already fills in the first entry, so each kDosOk result is recorded before FindNext
  // runs; `end` gets the error that stopped the loop.
  while (error == kDosOk) {
    found.push_back({entry.name, entry.attribute});
    error = fs.FindNext(&entry);
  }
  if (end != nullptr) *end = error;
  return found;
}

TEST_F(PosixDosSearchTest, MaskDecidesWhichSpecialEntriesAppear) {
  RequireUserXattrs();
  if (IsSkipped()) return;
  MakeHostDirectory(C("work"));
  MakeHostDirectory(C("work/sub"));
  WriteHostFile(C("work/plain.txt"), "12345");
  WriteHostFile(C("work/hidden.txt"), "");
  WriteHostFile(C("work/system.txt"), "");
  WriteHostFile(C("work/.profile"), "");
  WriteHostFile(C("work/archived"), "");
  ASSERT_TRUE(SetDosAttrib(C("work/hidden.txt"), "0x22"));
  ASSERT_TRUE(SetDosAttrib(C("work/system.txt"), "0x4"));
  // 0x0 leaves "archived" without the archive bit that unmarked plain files show.
  ASSERT_TRUE(SetDosAttrib(C("work/archived"), "0x0"));
  const uint8_t a = kAttrArchive, d = kAttrDirectory;

  struct Case {
    uint8_t mask;
    std::vector<Found> expected;
  };
  // An entry shows only when its hidden, system and directory bits all lie within the mask:
  // hidden.txt's 0x22 needs kAttrHidden. Byte order puts ".profile" before "archived", and the
  // leading dot is not expected to make it hidden. kAttrVolume alone lists nothing.
  const Case cases[] = {
      {0, {{".profile", a}, {"archived", 0}, {"plain.txt", a}}},
      {d,
       {{".", d},
        {"..", d},
        {".profile", a},
        {"archived", 0},
        {"plain.txt", a},
        {"sub", d}}},
      {kAttrHidden,
       {{".profile", a}, {"archived", 0}, {"hidden.txt", 0x22}, {"plain.txt", a}}},
      {kAttrSystem | d,
       {{".", d},
        {"..", d},
        {".profile", a},
        {"archived", 0},
        {"plain.txt", a},
        {"sub", d},
        {"system.txt", kAttrSystem}}},
      {kAttrVolume, {}},
  };
  for (const Case& c : cases) {
    DosError end = kDosOk;
    EXPECT_EQ(Search(*fs_, "\\WORK\\*.*", c.mask, &end), c.expected) << int{c.mask};
    EXPECT_EQ(end, kDosNoMoreFiles);
  }
  SearchEntry entry;
  // The pattern's case differs from the host name; the entry keeps the host spelling and the five
  // bytes written.
  ASSERT_EQ(fs_->FindFirst("work\\plain.TXT", 0, &entry), kDosOk);
  EXPECT_EQ(entry.size, 5u);
  EXPECT_EQ(entry.name, "plain.txt");
}

// "." and ".." are added only below the root; a pattern without a directory part resolves in the
// current directory, still the root here.
TEST_F(PosixDosSearchTest, RootHasNoDotEntries) {
  MakeHostDirectory(C("sub"));
  EXPECT_EQ(Search(*fs_, "C:\\*.*", kAttrDirectory),
            (std::vector<Found>{{"sub", kAttrDirectory}}));
  EXPECT_EQ(Search(*fs_, "*.*", kAttrDirectory),
            (std::vector<Found>{{"sub", kAttrDirectory}}));
}

TEST_F(PosixDosSearchTest, PatternsSelectNames) {
  for (const char* name :
       {"a.zip", "B.ZIP", "c.zip.txt", "README", "x.tar.gz", "file1.txt", "file12.txt"}) {
    WriteHostFile(C(name), "");
  }
  auto names = [&](const std::string& pattern) {
    std::vector<std::string> result;
    for (const Found& found : Search(*fs_, pattern, 0)) result.push_back(found.name);
    return result;
  };
  using Names = std::vector<std::string>;
  // Upper case sorts first. A bare "*" matches only the dotless name, "?" is exactly one character
  // so file12.txt stays out, and "C:*.zip" is cut after the colon.
  EXPECT_EQ(names("*.ZIP"), (Names{"B.ZIP", "a.zip"}));
  EXPECT_EQ(names("*"), (Names{"README"}));
  EXPECT_EQ(names("FILE?.TXT"), (Names{"file1.txt"}));
  EXPECT_EQ(names("readme"), (Names{"README"}));
  EXPECT_EQ(names("*.GZ"), (Names{"x.tar.gz"}));
  EXPECT_EQ(names("*.*").size(), 7u);
  EXPECT_EQ(names("C:*.zip"), (Names{"B.ZIP", "a.zip"}));
}

TEST_F(PosixDosSearchTest, SearchErrors) {
  WriteHostFile(C("file"), "");
  DosError end = kDosOk;
  // No match ends at FindFirst with kDosNoMoreFiles; a file used as a directory fails the
  // directory check.
  EXPECT_TRUE(Search(*fs_, "*.XYZ", 0, &end).empty());
  EXPECT_EQ(end, kDosNoMoreFiles);
  Search(*fs_, "\\nodir\\*.*", 0, &end);
  EXPECT_EQ(end, kDosPathNotFound);
  Search(*fs_, "file\\*.*", 0, &end);
  EXPECT_EQ(end, kDosPathNotFound);
  Search(*fs_, "Q:\\*.*", 0, &end);
  EXPECT_EQ(end, kDosInvalidDrive);
  SearchEntry never_started;
  EXPECT_EQ(fs_->FindNext(&never_started), kDosNoMoreFiles);
}

TEST_F(PosixDosSearchTest, NamesWithBackslashesAreInvisible) {
  // A backslash in a host name cannot be spelled in a DOS path, so the name stays hidden.
  WriteHostFile(C("a\\b.txt"), "");
  WriteHostFile(C("c.txt"), "");
  EXPECT_EQ(Search(*fs_, "*.*", 0), (std::vector<Found>{{"c.txt", kAttrArchive}}));
}

TEST_F(PosixDosSearchTest, EntriesErasedDuringTheSearchArePassedOver) {
  for (const char* name : {"1", "2", "3", "4"}) WriteHostFile(C(name), "");
  SearchEntry entry;
  // Names are taken at FindFirst: "3", erased later, fails its lstat and is passed over; "5", made
  // later, was never listed.
  ASSERT_EQ(fs_->FindFirst("*", 0, &entry), kDosOk);
  EXPECT_EQ(entry.name, "1");
  ASSERT_EQ(fs_->Erase("1"), kDosOk);
  ASSERT_EQ(fs_->Erase("3"), kDosOk);
  WriteHostFile(C("5"), "");  // made after the search began: not seen
  std::vector<std::string> rest;
  while (fs_->FindNext(&entry) == kDosOk) rest.push_back(entry.name);
  EXPECT_EQ(rest, (std::vector<std::string>{"2", "4"}));
}

// The walk searches a directory, enters a subdirectory and comes back; a
// search must keep describing its own directory whatever is entered meanwhile.
TEST_F(PosixDosSearchTest, ASearchGoesOnInItsOwnDirectoryAfterADirectoryChange) {
  MakeHostDirectory(C("one"));
  MakeHostDirectory(C("two"));
  WriteHostFile(C("one/A.TXT"), "a");
  WriteHostFile(C("one/B.TXT"), "bb");
  WriteHostFile(C("two/B.TXT"), "in two");
  ASSERT_EQ(fs_->ChangeDirectory("\\one"), kDosOk);
  SearchEntry entry;
  ASSERT_EQ(fs_->FindFirst("*.*", 0, &entry), kDosOk);
  EXPECT_EQ(entry.name, "A.TXT");
  ASSERT_EQ(fs_->ChangeDirectory("\\two"), kDosOk);
  ASSERT_EQ(unlink(C("one/A.TXT").c_str()), 0);
  // The search stats one's B.TXT by its own host path, so the size is 2, not that of two's B.TXT.
  ASSERT_EQ(fs_->FindNext(&entry), kDosOk);
  EXPECT_EQ(entry.name, "B.TXT");
  EXPECT_EQ(entry.size, 2u);
  ASSERT_EQ(fs_->ChangeDirectory("\\one"), kDosOk);
  SearchEntry again;
  ASSERT_EQ(fs_->FindFirst("*.*", 0, &again), kDosOk);
  EXPECT_EQ(again.name, "B.TXT");
  EXPECT_EQ(again.size, 2u);
}

TEST_F(PosixDosSearchTest, LinksAreReportedAsPlainFilesAndErasedAsLinks) {
  MakeHostDirectory(D("target"));
  WriteHostFile(D("target/inside"), "data");
  MakeHostDirectory(C("work"));
  ASSERT_EQ(symlink(D("target").c_str(), C("work/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(D("target/inside").c_str(), C("work/filelink").c_str()), 0);
  ASSERT_EQ(chmod(D("target/inside").c_str(), 0444), 0);

  // Links are read with lstat, so neither gets the directory or archive bit; erasing removes the
  // link and leaves the target's data.
  EXPECT_EQ(Search(*fs_, "work\\*.*", 0),
            (std::vector<Found>{{"dirlink", 0}, {"filelink", 0}}));
  uint16_t attributes = 0xFFFF;
  ASSERT_EQ(fs_->GetAttributes("work\\dirlink", &attributes), kDosOk);
  EXPECT_EQ(attributes, 0);
  ASSERT_EQ(fs_->GetAttributes("work\\filelink", &attributes), kDosOk);
  EXPECT_EQ(attributes, 0);  // the target's read-only bit is not the link's

  EXPECT_EQ(fs_->Erase("work\\dirlink"), kDosOk);
  EXPECT_EQ(fs_->Erase("work\\filelink"), kDosOk);
  EXPECT_FALSE(HostExists(C("work/dirlink")));
  EXPECT_FALSE(HostExists(C("work/filelink")));
  EXPECT_EQ(ReadHostFile(D("target/inside")), "data");
}

TEST_F(PosixDosSearchTest, AttributeWordsFromHostFacts) {
  RequireUserXattrs();
  if (IsSkipped()) return;
  MakeHostDirectory(C("dir"));
  MakeHostDirectory(C("markeddir"));
  WriteHostFile(C("plain"), "");
  WriteHostFile(C("readonly"), "");
  WriteHostFile(C("marked"), "");
  WriteHostFile(C("samba"), "");
  WriteHostFile(C("longblob"), "");
  ASSERT_EQ(chmod(C("readonly").c_str(), 0400), 0);
  ASSERT_TRUE(SetDosAttrib(C("markeddir"), "0x33"));
  ASSERT_TRUE(SetDosAttrib(C("marked"), "0x7"));
  ASSERT_TRUE(SetDosAttrib(C("samba"), std::string("0x20\0\x04\x00\x04\x00\x11", 10)));
  // A value longer than the first buffer it is read into.
  ASSERT_TRUE(
      SetDosAttrib(C("longblob"), std::string("0x23\0", 5) + std::string(300, '\x11')));
  ASSERT_EQ(mkfifo(C("fifo").c_str(), 0666), 0);
  // Expected: plain files get the archive bit, mode 0400 adds read-only, markeddir's 0x33 keeps
  // all but read-only, samba's text counts only up to its NUL, and the fifo gets no bits.
  const std::pair<const char*, uint16_t> cases[] = {
      {"dir", kAttrDirectory},
      {"markeddir", kAttrDirectory | kAttrHidden | kAttrArchive},  // never r
      {"plain", kAttrArchive},
      {"readonly", kAttrReadOnly | kAttrArchive},
      {"marked", kAttrReadOnly | kAttrHidden | kAttrSystem},
      {"samba", kAttrArchive},
      {"longblob", kAttrReadOnly | kAttrHidden | kAttrArchive},
      {"fifo", 0},
  };
  for (const auto& [name, expected] : cases) {
    uint16_t attributes = 0xFFFF;
    ASSERT_EQ(fs_->GetAttributes(name, &attributes), kDosOk) << name;
    EXPECT_EQ(attributes, expected) << name;
  }
}

TEST_F(PosixDosSearchTest, SearchListsAFifoWithoutOpeningIt) {
  ASSERT_EQ(mkfifo(C("fifo").c_str(), 0666), 0);
  // Only lstat is used on entries, so the fifo is listed without opening it.
  EXPECT_EQ(Search(*fs_, "*.*", 0), (std::vector<Found>{{"fifo", 0}}));
}

struct UnsearchableCase {
  std::string name;
  std::function<void(const std::string& host_dir)> make;  // fills the directory
  bool found;
};

void MakeIn(const std::string& host_dir, const std::string& name) {
  ASSERT_EQ(mkdir((host_dir + "/" + name).c_str(), 0755), 0) << name;
}

TEST_F(PosixDosSearchTest, UnsearchableDirectoriesAreRealDirectoriesWithABackslash) {
  // Only a real directory directly inside with a backslash in its name counts; a space is
  // spellable, and files, links and fifos are no directory to lstat.
  const UnsearchableCase cases[] = {
      {"empty", [](const std::string&) {}, false},
      {"plain names",
       [](const std::string& dir) {
         MakeIn(dir, "SUB DIR");
         WriteHostFile(dir + "/A.TXT", "a");
       },
       false},
      {"file", [](const std::string& dir) { WriteHostFile(dir + "/A\\B.TXT", "a"); },
       false},
      {"directory", [](const std::string& dir) { MakeIn(dir, "BACK\\DIR"); }, true},
      {"directory among others",
       [](const std::string& dir) {
         WriteHostFile(dir + "/A.TXT", "a");
         MakeIn(dir, "Z");
         MakeIn(dir, "\\");
       },
       true},
      {"deeper down",
       [](const std::string& dir) {
         MakeIn(dir, "SUB");
         MakeIn(dir, "SUB/BACK\\DIR");
       },
       false},
      {"link to a directory",
       [](const std::string& dir) {
         ASSERT_EQ(symlink("..", (dir + "/L\\NK").c_str()), 0);
       },
       false},
      {"fifo",
       [](const std::string& dir) {
         ASSERT_EQ(mkfifo((dir + "/P\\IPE").c_str(), 0666), 0);
       },
       false},
  };
  int number = 0;
  for (const UnsearchableCase& c : cases) {
    const std::string name = "case" + std::to_string(++number);
    MakeHostDirectory(C(name));
    c.make(C(name));
    // Starting from the opposite value shows the call writes `found` every time.
    bool found = !c.found;
    EXPECT_EQ(fs_->HasUnsearchableDirectories("\\" + name, &found), kDosOk) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
}

TEST_F(PosixDosSearchTest, UnsearchableDirectoriesOfTheCurrentDirectoryAndErrors) {
  MakeHostDirectory(C("Work"));
  MakeHostDirectory(C("Work/BACK\\DIR"));
  WriteHostFile(C("file.txt"), "");
  ASSERT_EQ(fs_->ChangeDirectory("\\WORK"), kDosOk);
  bool found = false;
  // "." is \WORK with its backslash directory; ".." is the root, holding only Work and file.txt.
  EXPECT_EQ(fs_->HasUnsearchableDirectories(".", &found), kDosOk);
  EXPECT_TRUE(found);
  EXPECT_EQ(fs_->HasUnsearchableDirectories("..", &found), kDosOk);
  EXPECT_FALSE(found);

  const std::pair<const char*, DosError> errors[] = {
      {"\\missing", kDosPathNotFound},
      {"\\missing\\deeper", kDosPathNotFound},
      {"\\file.txt", kDosPathNotFound},
      {"Q:\\", kDosInvalidDrive},
  };
  for (const auto& [path, error] : errors) {
    // `found` starts true, so the check shows it is cleared even when resolution fails.
    found = true;
    EXPECT_EQ(fs_->HasUnsearchableDirectories(path, &found), error) << path;
    EXPECT_FALSE(found) << path;
  }
}

TEST_F(PosixDosSearchTest, UnsearchableDirectoriesInAnUnreadableDirectoryAreAnError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  MakeHostDirectory(C("locked"));
  // 0311 allows search but not read: the stat passes, opendir fails with EACCES, giving
  // kDosAccessDenied.
  ASSERT_EQ(chmod(C("locked").c_str(), 0311), 0);
  bool found = true;
  EXPECT_EQ(fs_->HasUnsearchableDirectories("\\locked", &found), kDosAccessDenied);
  EXPECT_FALSE(found);
  ASSERT_EQ(chmod(C("locked").c_str(), 0755), 0);
}

}  // namespace
}  // namespace zelm
