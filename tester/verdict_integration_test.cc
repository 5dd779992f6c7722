// Every upload judged, on a real board with the real zelmor, unzip, arj,
// lhasa and clamscan: uploads of kinds no archiver unpacks, what an archiver
// leaves out, extractions that unpack nothing, directories without files,
// names that act as patterns, links, a failed move. The infected file is
// ClamAV's own test program, detected by a one-line signature made here.
// Each run tests the upload and then a sound one: the verdict is right, the
// run goes on, the work directory ends empty, nothing outside changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tester/hostile_test_support.h"

namespace zelm {
namespace {

using hostile::HostileBoard;
using hostile::ScanRun;
using Lines = std::vector<std::string>;

const std::string kSound = "SOUND.ZIP";
const std::string kClamExe = "/usr/share/clamav-testfiles/clam.exe";

std::string Md5Of(const std::string& path, const std::string& scratch) {
  if (board::RunTool("/", {"md5sum", path}, {}, scratch) != 0) return "";
  const std::string text = ReadHostFile(scratch);
  return text.substr(0, text.find(' '));
}

// The board's signatures: EICAR and ClamAV's test program.
void AddClamSignature(HostileBoard& b) {
  const std::string md5 = Md5Of(kClamExe, b.Path("OBS/md5.txt"));
  ASSERT_EQ(md5.size(), 32u) << "no " << kClamExe;
  const std::string clam = ReadHostFile(kClamExe);
  WriteHostFile(b.Path("BBS/eicar.hdb"), board::kEicarDatabase + md5 + ":" +
                                             std::to_string(clam.size()) +
                                             ":ClamAV-Test-File\n");
}

std::string Clam() { return ReadHostFile(kClamExe); }

// A directory of sources for an archiver, removed again by the caller.
std::string Sources(HostileBoard& b,
                    const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string src = b.Path("src");
  mkdir(src.c_str(), 0755);
  for (const auto& [name, bytes] : files) WriteHostFile(src + "/" + name, bytes);
  return src;
}

void Tool(HostileBoard& b, const std::vector<std::string>& words) {
  ASSERT_EQ(board::RunTool(b.Path("src"), words), 0) << words[0];
}

void DropSources(HostileBoard& b) {
  board::RunTool(b.root(), {"rm", "-rf", b.Path("src")});
}

std::string Random(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

using Make = std::function<void(HostileBoard&)>;
using Check = std::function<void(const HostileBoard&, const std::vector<ScanRun>&)>;

struct VerdictCase {
  VerdictCase(std::string name_, std::string upload_, Make make_, std::string place_,
              Check check_ = nullptr)
      : name(std::move(name_)),
        upload(std::move(upload_)),
        make(std::move(make_)),
        place(std::move(place_)),
        check(std::move(check_)) {}
  std::string name;
  std::string upload;
  Make make;
  std::string place;  // "BAD", "GOOD", or "UP" when not tested
  Check check;        // of the upload's scanner runs and the log
};

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

// ClamAV's test program under another name, scanned as a file of its own.
Make ClamAs(const std::string& upload) {
  return [upload](HostileBoard& b) { WriteHostFile(b.Path("UP/" + upload), Clam()); };
}

// A file of ClamAV's test set, uploaded under `upload`.
Make Testfile(const std::string& file, const std::string& upload) {
  return [file, upload](HostileBoard& b) {
    const std::string bytes = ReadHostFile("/usr/share/clamav-testfiles/" + file);
    ASSERT_FALSE(bytes.empty()) << "no " << file;
    WriteHostFile(b.Path("UP/" + upload), bytes);
  };
}

// The upload was scanned itself, in the download directory, and only there.
Check ScannedItself(const std::string& upload) {
  return [upload](const HostileBoard& b, const std::vector<ScanRun>& scans) {
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].directory, b.Path("UP"));
    EXPECT_NE(std::find(scans[0].names.begin(), scans[0].names.end(), upload),
              scans[0].names.end());
    EXPECT_EQ(board::LinesAbout(b.Log(), "SCAN Error on " + upload).size(), 1u)
        << b.Log();
  };
}

// The upload was unpacked by what its bytes show and the scanner found the
// infected file in the work directory; the upload itself was not scanned.
Check UnpackedAndFound(const std::string& upload) {
  return [upload](const HostileBoard& b, const std::vector<ScanRun>& scans) {
    ASSERT_FALSE(scans.empty());
    EXPECT_TRUE(scans[0].directory.rfind(b.Work(), 0) == 0) << scans[0].directory;
    EXPECT_NE(scans[0].result, 0);
    EXPECT_EQ(board::LinesAbout(b.Log(), "SCAN Error on " + upload).size(), 1u)
        << b.Log();
  };
}

Check LogHas(const std::string& text) {
  return [text](const HostileBoard& b, const std::vector<ScanRun>&) {
    EXPECT_NE(b.Log().find(text), std::string::npos) << b.Log();
  };
}

const std::vector<VerdictCase>& Cases() {
  static const std::vector<VerdictCase> cases = {
      // --- Kinds no archiver slot takes: scanned themselves ------------------
      {"ProgramNamedCom", "CLAM.COM", ClamAs("CLAM.COM"), "BAD",
       ScannedItself("CLAM.COM")},
      {"ProgramNamedTxt", "NOTES.TXT", ClamAs("NOTES.TXT"), "BAD",
       ScannedItself("NOTES.TXT")},
      {"ProgramNamedDoc", "LETTER.DOC", ClamAs("LETTER.DOC"), "BAD",
       ScannedItself("LETTER.DOC")},
      {"CompressedSetupFile", "SETUP.EX_", ClamAs("SETUP.EX_"), "BAD",
       ScannedItself("SETUP.EX_")},
      {"SevenZipArchive", "GAME.7Z",
       [](HostileBoard& b) {
         Sources(b, {{"CLAM.EXE", Clam()}});
         Tool(b, {"7z", "a", "-t7z", "-bd", b.Path("UP/GAME.7Z"), "CLAM.EXE"});
         DropSources(b);
       },
       "BAD", UnpackedAndFound("GAME.7Z")},
      {"GzippedTar", "GAME.TGZ",
       [](HostileBoard& b) {
         Sources(b, {{"CLAM.EXE", Clam()}});
         Tool(b, {"tar", "czf", b.Path("UP/GAME.TGZ"), "CLAM.EXE"});
         DropSources(b);
       },
       "BAD", UnpackedAndFound("GAME.TGZ")},
      {"ZipSegment", "GAME.Z01",
       [](HostileBoard& b) {
         Sources(b, {{"CLAM.EXE", Clam()}, {"PAD.DAT", Random(100000)}});
         Tool(b, {"zip", "-q", "-0", "-s", "64k", "SPLIT.ZIP", "CLAM.EXE", "PAD.DAT"});
         ASSERT_EQ(rename(b.Path("src/SPLIT.z01").c_str(), b.Path("UP/GAME.Z01").c_str()),
                   0);
         DropSources(b);
       },
       "BAD",
       LogHas(
           "NESTED ARCHIVE, not looked into, volume of a multi-volume set : GAME.Z01")},
      {"ArjVolume", "GAME.A01",
       [](HostileBoard& b) {
         Sources(b, {{"PAD.DAT", Random(60000)}, {"CLAM.EXE", Clam()}});
         Tool(b, {"arj", "a", "-y", "-v50K", "VOL.ARJ", "PAD.DAT", "CLAM.EXE"});
         ASSERT_EQ(rename(b.Path("src/VOL.A01").c_str(), b.Path("UP/GAME.A01").c_str()),
                   0);
         DropSources(b);
       },
       "BAD",
       LogHas(
           "NESTED ARCHIVE, not looked into, volume of a multi-volume set : GAME.A01")},
      // ClamAV's own test archives, made by other software than ours.
      {"CabinetFromClamav", "GAME.CAB", Testfile("clam.cab", "GAME.CAB"), "BAD",
       UnpackedAndFound("GAME.CAB")},
      {"GzippedTarFromClamav", "GAME.TGZ", Testfile("clam_cache_emax.tgz", "GAME.TGZ"),
       "BAD", UnpackedAndFound("GAME.TGZ")},
      {"CleanTextFile", "README.TXT",
       [](HostileBoard& b) { WriteHostFile(b.Path("UP/README.TXT"), "hello\n"); }, "GOOD",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         ASSERT_EQ(scans.size(), 1u);
         EXPECT_EQ(scans[0].directory, b.Path("UP"));
         EXPECT_EQ(scans[0].result, 0);
       }},

      // --- What the archiver leaves out: the archive is scanned whole --------
      // unzip -o keeps the last of two entries of one name: the walk sees the
      // clean one, the scan of the whole archive the other.
      {"TwoEntriesOfOneName", "DUP.ZIP",
       [](HostileBoard& b) {
         board::WriteZip(b.Path("UP/DUP.ZIP"),
                         {{"README.EXE", Clam()}, {"README.EXE", "clean text\n"}});
       },
       "BAD",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         ASSERT_EQ(scans.size(), 2u);
         EXPECT_EQ(scans[0].directory, b.Work());
         EXPECT_EQ(scans[0].result, 0);
         EXPECT_EQ(scans[1].directory, b.Path("UP"));
         EXPECT_EQ(scans[1].result, 1);
       }},
      {"ArchiveNestedInAnArchive", "NEST.ZIP",
       [](HostileBoard& b) {
         Sources(b, {{"CLAM.EXE", Clam()}});
         Tool(b, {"7z", "a", "-t7z", "-bd", "INNER.7Z", "CLAM.EXE"});
         Tool(b, {"zip", "-q", b.Path("UP/NEST.ZIP"), "INNER.7Z"});
         DropSources(b);
       },
       "BAD", nullptr},
      {"LzhMadeWithJlha", "GAME.LZH",
       [](HostileBoard& b) {
         Sources(b, {{"CLAM.EXE", Clam()}});
         Tool(b, {"jlha", "c", b.Path("UP/GAME.LZH"), "CLAM.EXE"});
         DropSources(b);
       },
       "BAD", nullptr},

      {"ZipFromClamav", "CLAM.ZIP", Testfile("clam.zip", "CLAM.ZIP"), "BAD", nullptr},
      {"ArjFromClamav", "CLAM.ARJ", Testfile("clam.arj", "CLAM.ARJ"), "BAD", nullptr},

      // --- Extractions that report success but unpack nothing -----------------
      // lhasa "unpacks" a ZIP named .LZH to nothing and says 0.
      {"ZipNamedLzh", "GAME.LZH",
       [](HostileBoard& b) {
         board::WriteZip(b.Path("UP/GAME.LZH"), {{"README.EXE", Clam()}});
       },
       "BAD", LogHas("GAME.LZH: nothing unpacked < ")},
      {"TextNamedLzh", "NOTES.LZH",
       [](HostileBoard& b) { WriteHostFile(b.Path("UP/NOTES.LZH"), "plain text\n"); },
       "BAD", LogHas("NOTES.LZH: nothing unpacked < ")},

      // --- Directories without files cost no scanner start ---------------------
      {"TwoThousandEmptyDirectories", "DIRS.ZIP",
       [](HostileBoard& b) {
         std::vector<board::ZipEntry> entries;
         for (int i = 0; i < 2000; ++i) {
           entries.push_back({"D" + std::to_string(i) + "/", "", 040755});
         }
         board::WriteZip(b.Path("UP/DIRS.ZIP"), entries);
       },
       "GOOD",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         // Only the archive itself.
         ASSERT_EQ(scans.size(), 1u);
         EXPECT_EQ(scans[0].directory, b.Path("UP"));
       }},

      // --- Names and links -------------------------------------------------------
      // unzip would read E[V]IL.ZIP as a pattern matching EVIL.ZIP, the clean
      // upload beside it, and the infected one would be judged by it.
      {"NameThatActsAsAPattern", "E[V]IL.ZIP",
       [](HostileBoard& b) {
         board::WriteZip(b.Path("UP/E[V]IL.ZIP"), {{"EVIL.EXE", Clam()}});
         board::WriteZip(b.Path("UP/EVIL.ZIP"), {{"EVIL.TXT", "clean\n"}});
       },
       "UP", LogHas("NOT TESTED, wildcard in the name : E[V]IL.ZIP")},
      {"UploadThatIsALinkOutside", "LINK.ZIP",
       [](HostileBoard& b) {
         ASSERT_EQ(
             symlink(b.Path("OUTSIDE/KEEP.TXT").c_str(), b.Path("UP/LINK.ZIP").c_str()),
             0);
       },
       "UP", LogHas("NOT TESTED, symbolic link : LINK.ZIP")},
      // Escape sequences and line ends in a name reach the log as "?".
      {"NameThatForgesALogLine",
       "A\r\n\x1B"
       "c.EXE",
       [](HostileBoard& b) {
         WriteHostFile(b.Path("UP/A\r\n\x1B"
                              "c.EXE"),
                       Clam());
       },
       "BAD", LogHas("SCAN Error on A???c.EXE")},
  };
  return cases;
}

class EveryUploadJudged : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(EveryUploadJudged, RightVerdictRunGoesOnWorkEmptyNothingOutsideChanged) {
  const VerdictCase& c = GetParam();
  HostileBoard b;
  AddClamSignature(b);
  if (HasFatalFailure()) return;
  c.make(b);
  if (HasFatalFailure()) return;
  b.MakeSound(kSound);
  b.HandOverToNobody();
  const hostile::Snapshot before = b.Take();

  const hostile::RunOutcome outcome = b.Run({c.upload, kSound});
  ASSERT_FALSE(outcome.hung) << "zelmor did not finish";
  EXPECT_EQ(outcome.exit_code, 0);

  EXPECT_EQ(b.Place(c.upload), c.place);
  EXPECT_EQ(b.Place(kSound), "GOOD");
  EXPECT_EQ(HostileBoard::Changes(before, b.Take(), {c.upload, kSound}), Lines{});
  EXPECT_EQ(b.WorkTree(), Lines{});
  for (const char c_byte : b.Log()) {
    const auto byte = static_cast<unsigned char>(c_byte);
    EXPECT_TRUE(byte >= 0x20 || c_byte == '\r' || c_byte == '\n') << "byte " << int{byte};
  }
  if (c.check) c.check(b, hostile::ScansOf(b.Events(), c.upload));
}

INSTANTIATE_TEST_SUITE_P(Classes, EveryUploadJudged, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<VerdictCase>& param_info) {
                           return param_info.param.name;
                         });

// mv on a full file system: a truncated copy at the destination, the upload
// still in the download directory, exit 1.
TEST(FailedMove, LeavesNoPartialCopyAndKeepsTheFileThatWasThere) {
  HostileBoard b;
  WriteHostFile(b.Path("BIN/fullmv"),
                "#!/bin/sh\n"
                "head -c 3 \"$1\" > \"$2/$(basename \"$1\")\"\n"
                "echo 'mv: No space left on device' >&2\n"
                "exit 1\n");
  ASSERT_EQ(chmod(b.Path("BIN/fullmv").c_str(), 0755), 0);
  std::vector<std::string> config = HostileBoard::Configuration();
  config[ConfigLine("MoveProgram")] = "fullmv";
  b.Configure(config);
  WriteHostFile(b.Path("UP/NEW.TXT"), "the whole new upload\n");
  WriteHostFile(b.Path("UP/OLD.TXT"), "the whole new upload\n");
  WriteHostFile(b.Path("GOOD/OLD.TXT"), "accepted last week\n");
  b.HandOverToNobody();

  const hostile::RunOutcome outcome = b.Run({"NEW.TXT", "OLD.TXT"});
  ASSERT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(ReadHostFile(b.Path("UP/NEW.TXT")), "the whole new upload\n");
  EXPECT_FALSE(HostExists(b.Path("GOOD/NEW.TXT")));
  EXPECT_EQ(ReadHostFile(b.Path("GOOD/OLD.TXT")), "accepted last week\n");
  EXPECT_EQ(HostNames(b.Path("GOOD"), Listing::kWholeTree), Lines{"OLD.TXT"});
  EXPECT_NE(b.Log().find("NOT MOVED, move failed : NEW.TXT < JOHN SMITH > Err=1"),
            std::string::npos)
      << b.Log();
  EXPECT_NE(b.Log().find("NOT MOVED, move failed : OLD.TXT < JOHN SMITH > Err=1"),
            std::string::npos);
  EXPECT_EQ(b.WorkTree(), Lines{});
}

// zelmor is killed while zip stamps the banner: the accepted upload is in
// the good directory under its own name, whole; the next run leaves no copy
// behind.
TEST(KilledDuringTheBanner, UploadKeepsItsNameAndNoCopyStaysBehind) {
  HostileBoard b;
  std::vector<std::string> config = HostileBoard::Configuration();
  config[ConfigLine("BannerFile")] = "C:\\BBS\\BANNER.TXT";
  b.Configure(config);
  const std::string real_zip = b.Path("BIN/pkzip");
  ASSERT_EQ(unlink(real_zip.c_str()), 0);
  // As zip does: the new archive under a temporary name, the old one
  // erased, and then (never reached here) the rename.
  WriteHostFile(real_zip, "#!/bin/sh\ncp \"$1\" zi$$ && rm -f \"$1\"\n: > '" +
                              b.Path("OBS/blocked") + "'\nread x < '" +
                              b.Path("OBS/gate") + "'\nmv zi$$ \"$1\"\n");
  ASSERT_EQ(chmod(real_zip.c_str(), 0755), 0);
  b.MakeSound("GAME.ZIP");
  const std::string original = ReadHostFile(b.Path("UP/GAME.ZIP"));

  const pid_t pid = b.Start({"GAME.ZIP"});
  ASSERT_GT(pid, 0);
  const bool blocked = b.WaitUntilBlocked();
  hostile::KillGroup(pid);
  ASSERT_TRUE(blocked) << "the banner step never started";
  EXPECT_EQ(ReadHostFile(b.Path("GOOD/GAME.ZIP")), original);
  EXPECT_EQ(HostNames(b.Path("GOOD"), Listing::kWholeTree), Lines{"GAME.ZIP"});

  ASSERT_EQ(unlink(real_zip.c_str()), 0);
  ASSERT_EQ(symlink("/usr/bin/zip", real_zip.c_str()), 0);
  b.Unblock();
  b.MakeSound("NEXT.ZIP");
  const hostile::RunOutcome outcome = b.Run({"NEXT.ZIP"});
  ASSERT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(HostNames(b.Path("GOOD"), Listing::kWholeTree),
            (Lines{"GAME.ZIP", "NEXT.ZIP"}));
  EXPECT_EQ(b.WorkTree(), Lines{});
  board::RunTool(b.root(), {"unzip", "-z", b.Path("GOOD/NEXT.ZIP")}, {},
                 b.Path("OBS/comment.txt"));
  EXPECT_NE(ReadHostFile(b.Path("OBS/comment.txt")).find(board::kBanner),
            std::string::npos);
}

}  // namespace
}  // namespace zelm
