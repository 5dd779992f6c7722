// Looking inside everything, on a real board with the real zelmor, unzip,
// arj, lhasa, arc, bsdtar and clamscan: archives inside archives, archives
// behind a DOS program, pieces of multi-volume sets, encrypted members,
// damaged and too deeply nested archives. The scanner is told not to open
// archives itself, so what it finds was unpacked by the tester. The infected
// file is ClamAV's test program, known by a one-line signature made here.
// RAR bytes come from the stored-method writer of the test support.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/testing/archive_bytes.h"
#include "archive/testing/rar_bytes.h"
#include "tester/hostile_test_support.h"

namespace zelm {
namespace {

using hostile::HostileBoard;
using Lines = std::vector<std::string>;

// A clean second upload sent with every case; it must still end GOOD.
const std::string kSound = "SOUND.ZIP";
// ClamAV's test program. Its MD5 and size become the signature written below.
const std::string kClamExe = "/usr/share/clamav-testfiles/clam.exe";

std::string Clam() { return ReadHostFile(kClamExe); }

// The board's signatures (EICAR and ClamAV's test program) and a scanner
// that leaves archives to the tester.
void PrepareBoard(HostileBoard& b) {
  // md5sum writes into OBS; the first 32 characters of its output are the hex digest.
  const std::string scratch = b.Path("OBS/md5.txt");
  ASSERT_EQ(board::RunTool("/", {"md5sum", kClamExe}, {}, scratch), 0);
  const std::string md5 = ReadHostFile(scratch).substr(0, 32);
  // Appends a line in the "md5:size:name" form of ClamAV's hash database after the EICAR entries,
  // so clamscan flags the program by exact bytes.
  WriteHostFile(
      b.Path("BBS/eicar.hdb"),
      board::kEicarDatabase + md5 + ":" + std::to_string(Clam().size()) + ":Clam-Test\n");
  // Wraps recscan with --scan-archive=no and passes the tester's arguments through with "$@"; any
  // archive the scanner meets stays unopened.
  WriteHostFile(
      b.Path("BIN/flatscan"),
      "#!/bin/sh\nexec \"$ZELM_TEST_BOARD/BIN/recscan\" --scan-archive=no \"$@\"\n",
      0755);
  std::vector<std::string> config = HostileBoard::Configuration();
  // Points the board at the wrapper by replacing its ScannerProgram line.
  config[ConfigLine("ScannerProgram")] = "flatscan";
  b.Configure(config);
}

// A DOS program of 64 bytes (it ends at once), as a self-extractor's stub.
std::string Stub() {
  std::string stub = "MZ";
  stub += std::string("\x40\x00\x01\x00\x00\x00\x02\x00",
                      8);  // 64 bytes, 1 page, 2 paragraphs
  // The header is 2 paragraphs, so it is padded to 32 bytes and the code starts at offset 32.
  stub.resize(32, '\0');
  stub += std::string("\xB8\x00\x4C\xCD\x21", 5);  // mov ax,4C00h; int 21h
  // Padding to 64 makes the file exactly the image the header declares. Bytes appended later
  // therefore lie behind the load image.
  stub.resize(64, '\0');
  return stub;
}

// Xorshift with shifts 13, 17 and 5 from a fixed seed gives the same bytes each run. Each byte is
// the low 8 bits of the state. Hard-to-compress padding keeps pieces stored with -0 large enough
// to split.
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

// Archives are made in SRC by the real tools; `Up` moves one into the
// download directory, with a program before it when asked.
class Maker {
 public:
  // SRC exists only while a Maker lives. A temporary Maker in a chain removes SRC at the end of
  // the statement, while files the tools wrote into UP remain.
  explicit Maker(HostileBoard& b) : b_(b) { mkdir(b.Path("SRC").c_str(), 0755); }
  ~Maker() { board::RunTool(b_.root(), {"rm", "-rf", b_.Path("SRC")}); }

  Maker& File(const std::string& name, const std::string& bytes) {
    WriteHostFile(b_.Path("SRC/" + name), bytes);
    return *this;
  }
  Maker& Tool(const std::vector<std::string>& words) {
    // Runs in SRC; a nonzero exit is a non-fatal failure. The message uses words[1], so every call
    // passes at least two words.
    EXPECT_EQ(board::RunTool(b_.Path("SRC"), words), 0) << words[0] << " " << words[1];
    return *this;
  }
  std::string Read(const std::string& name) const {
    return ReadHostFile(b_.Path("SRC/" + name));
  }
  void Up(const std::string& name, const std::string& upload,
          const std::string& before = "") {
    const std::string bytes = Read(name);
    // An empty read means the tool did not make the expected file.
    EXPECT_FALSE(bytes.empty()) << "no " << name;
    WriteHostFile(b_.Path("UP/" + upload), before + bytes);
  }

 private:
  HostileBoard& b_;
};

using Make = std::function<void(HostileBoard&)>;

struct NestCase {
  std::string name;
  std::string upload;
  Make make;
  std::string place;     // "BAD" or "GOOD"
  std::string log_text;  // in the log (and in the report, for a rejection)
  std::string scanned;   // a directory the scanner ran in, below the work directory
  // Extra variables for the run, used for the nesting limits.
  Lines environment = {};
};

void PrintTo(const NestCase& c, std::ostream* out) { *out << c.name; }

// The opening of every rejection for an archive that could not be looked into.
const std::string kNested = "NESTED ARCHIVE, not looked into, ";

std::vector<NestCase> Cases() {
  return {
      // --- Kinds the scanner cannot open ---------------------------------------
      {"ArcInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         // The scanner cannot open ARC itself. A scan in INNER.ARC~ shows the tester unpacked it.
         Maker(b)
             .File("CLAM.EXE", Clam())
             .Tool({"arc", "a", "INNER.ARC", "CLAM.EXE"})
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.ARC"});
       },
       "BAD", "SCAN Error on OUTER.ZIP", "INNER.ARC~"},
      {"RarInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         Maker(b)
             .File("INNER.RAR", testing::RarBytes({{"CLAM.EXE", Clam()}}))
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.RAR"});
       },
       "BAD", "SCAN Error on OUTER.ZIP", "INNER.RAR~"},
      {"RarUpload", "GAME.RAR",
       [](HostileBoard& b) {
         // The RAR is the upload itself, unpacked straight into the work directory, so the scan is
         // expected at ".".
         WriteHostFile(b.Path("UP/GAME.RAR"), testing::RarBytes({{"CLAM.EXE", Clam()}}));
       },
       "BAD", "SCAN Error on GAME.RAR", "."},
      {"CabFromClamavInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         Maker(b)
             .File("INNER.CAB", ReadHostFile("/usr/share/clamav-testfiles/clam.cab"))
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.CAB"});
       },
       "BAD", "SCAN Error on OUTER.ZIP", "INNER.CAB~"},

      {"GzippedProgramInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         // gzip replaces CLAM.EXE with CLAM.EXE.gz, which is unpacked into CLAM.EXE.gz~.
         Maker(b)
             .File("CLAM.EXE", Clam())
             .Tool({"gzip", "CLAM.EXE"})
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "CLAM.EXE.gz"});
       },
       "BAD", "SCAN Error on OUTER.ZIP", "CLAM.EXE.gz~"},

      // --- Self-extractors ---------------------------------------------------------
      {"LzhBehindAProgram", "GAME.EXE",
       [](HostileBoard& b) {
         // The archive behind the stub is cut out as SFX.LZH and scanned in SFX.LZH~.
         Maker m(b);
         m.File("CLAM.EXE", Clam()).Tool({"jlha", "c", "GAME.LZH", "CLAM.EXE"});
         m.Up("GAME.LZH", "GAME.EXE", Stub());
       },
       "BAD", "SCAN Error on GAME.EXE", "SFX.LZH~"},
      {"LzhBehindAWindowsProgram", "SETUP.EXE",
       [](HostileBoard& b) {
         Maker m(b);
         m.File("CLAM.EXE", Clam()).Tool({"jlha", "c", "GAME.LZH", "CLAM.EXE"});
         m.Up("GAME.LZH", "SETUP.EXE", testing::WindowsProgram(2));
       },
       "BAD", "SCAN Error on SETUP.EXE", "SFX.LZH~"},
      {"ArcBehindAProgram", "GAME.EXE",
       [](HostileBoard& b) {
         Maker m(b);
         m.File("CLAM.EXE", Clam()).Tool({"arc", "a", "GAME.ARC", "CLAM.EXE"});
         m.Up("GAME.ARC", "GAME.EXE", Stub());
       },
       "BAD", "SCAN Error on GAME.EXE", "SFX.ARC~"},
      {"EncryptedZipBehindAProgram", "GAME.EXE",
       [](HostileBoard& b) {
         // The detail names the cut-out SFX.ZIP, not GAME.EXE.
         Maker m(b);
         m.File("CLAM.EXE", Clam())
             .Tool({"zip", "-q", "-P", "secret", "GAME.ZIP", "CLAM.EXE"});
         m.Up("GAME.ZIP", "GAME.EXE", Stub());
       },
       "BAD", kNested + "encrypted member : SFX.ZIP/CLAM.EXE", ""},

      // --- Encrypted members -------------------------------------------------------
      {"EncryptedZipInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         Maker(b)
             .File("CLAM.EXE", Clam())
             .Tool({"zip", "-q", "-P", "secret", "INNER.ZIP", "CLAM.EXE"})
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.ZIP"});
       },
       "BAD", kNested + "encrypted member : INNER.ZIP/CLAM.EXE", ""},
      {"GarbledArjInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         // ARJ's -g garbling is reported as an encrypted member.
         Maker(b)
             .File("CLAM.EXE", Clam())
             .Tool({"arj", "a", "-y", "-gsecret", "INNER.ARJ", "CLAM.EXE"})
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.ARJ"});
       },
       "BAD", kNested + "encrypted member : INNER.ARJ/CLAM.EXE", ""},

      // --- Pieces of multi-volume sets --------------------------------------------
      {"SplitZipPiece", "GAME.Z01",
       [](HostileBoard& b) {
         // 100000 stored random bytes with -s 64k force a split. Only the first piece, SPLIT.z01,
         // is uploaded.
         Maker m(b);
         m.File("CLAM.EXE", Clam()).File("PAD.DAT", Random(100000));
         m.Tool({"zip", "-q", "-0", "-s", "64k", "SPLIT.ZIP", "CLAM.EXE", "PAD.DAT"});
         m.Up("SPLIT.z01", "GAME.Z01");
       },
       "BAD", kNested + "volume of a multi-volume set : GAME.Z01", ""},
      {"LastPieceOfASplitZip", "GAME.ZIP",
       [](HostileBoard& b) {
         // The last piece alone is uploaded. Only its BAD place is checked, with no log line
         // required.
         Maker m(b);
         m.File("CLAM.EXE", Clam()).File("PAD.DAT", Random(100000));
         m.Tool({"zip", "-q", "-0", "-s", "64k", "SPLIT.ZIP", "PAD.DAT", "CLAM.EXE"});
         m.Up("SPLIT.ZIP", "GAME.ZIP");
       },
       "BAD", "", ""},
      {"ArjVolume", "GAME.A01",
       [](HostileBoard& b) {
         // 60000 bytes against -v50K make a second volume; the .A01 piece is uploaded alone.
         Maker m(b);
         m.File("PAD.DAT", Random(60000)).File("CLAM.EXE", Clam());
         m.Tool({"arj", "a", "-y", "-v50K", "VOL.ARJ", "PAD.DAT", "CLAM.EXE"});
         m.Up("VOL.A01", "GAME.A01");
       },
       "BAD", kNested + "volume of a multi-volume set : GAME.A01", ""},
      {"SevenZipFirstVolume", "GAME.001",
       [](HostileBoard& b) {
         // -mx0 stores without compression and -v20k cuts volumes; the first, .001, is uploaded.
         Maker m(b);
         m.File("PAD.DAT", Random(60000)).File("CLAM.EXE", Clam());
         m.Tool({"7z", "a", "-bd", "-mx0", "-v20k", "SET.7Z", "PAD.DAT", "CLAM.EXE"});
         m.Up("SET.7z.001", "GAME.001");
       },
       "BAD", kNested + "volume of a multi-volume set : GAME.001", ""},
      {"RarVolumeInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         // RarBytes with its volume flag set marks the inner RAR as part of a set.
         Maker(b)
             .File("INNER.RAR",
                   testing::RarBytes({{"CLAM.EXE", Clam()}}, /*volume=*/true))
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.RAR"});
       },
       "BAD", kNested + "volume of a multi-volume set : INNER.RAR", ""},

      // --- Archives that cannot be read to their end -------------------------------
      {"CutSevenZipInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         // Half of a whole 7z is zipped; this case expects the volume wording in the detail.
         Maker m(b);
         m.File("CLAM.EXE", Clam())
             .Tool({"7z", "a", "-bd", "-t7z", "WHOLE.7Z", "CLAM.EXE"});
         const std::string whole = m.Read("WHOLE.7Z");
         m.File("INNER.7Z", whole.substr(0, whole.size() / 2))
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.7Z"});
       },
       "BAD", kNested + "volume of a multi-volume set : INNER.7Z", ""},
      {"BadCrcInNestedZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         // The CLAM.EXE entry carries the extra true field. The expected text stops at "(unzip
         // exit", so the exit code is not fixed.
         Maker(b)
             .File("INNER.ZIP",
                   testing::UnixZipBytes(
                       {{"README.TXT", "hello\n"}, {"CLAM.EXE", Clam(), 0100644, true}}))
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.ZIP"});
       },
       "BAD", kNested + "cannot be read to its end : INNER.ZIP (unzip exit", ""},
      {"CutArcInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         Maker m(b);
         m.File("CLAM.EXE", Clam()).Tool({"arc", "a", "WHOLE.ARC", "CLAM.EXE"});
         const std::string whole = m.Read("WHOLE.ARC");
         // Dropping the last 100 bytes leaves an ARC that stops before its end.
         m.File("INNER.ARC", whole.substr(0, whole.size() - 100))
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.ARC"});
       },
       "BAD", kNested + "cannot be read to its end : INNER.ARC", ""},

      // --- Limits ------------------------------------------------------------------
      {"DeeperThanTheLimit",
       "OUTER.ZIP",
       [](HostileBoard& b) {
         // OUTER holds L1, L1 holds L2, L2 holds L3. With a depth of 2, L1 and L2 are opened and
         // L3 fails, and the detail gives its path through the unpack directories.
         Maker(b)
             .File("README.TXT", "deep\n")
             .Tool({"zip", "-q", "L3.ZIP", "README.TXT"})
             .Tool({"zip", "-q", "L2.ZIP", "L3.ZIP"})
             .Tool({"zip", "-q", "L1.ZIP", "L2.ZIP"})
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "L1.ZIP"});
       },
       "BAD",
       kNested + "nested deeper than 2 levels : L1.ZIP~/L2.ZIP~/L3.ZIP",
       "",
       {"ZELM_NEST_DEPTH=2"}},
      {"MoreEntriesThanTheLimit",
       "OUTER.ZIP",
       [](HostileBoard& b) {
         // Ten files F0 to F9 in one inner ZIP, against a limit of 5 set through the environment.
         Maker m(b);
         std::vector<std::string> words = {"zip", "-q", "INNER.ZIP"};
         for (int i = 0; i < 10; ++i) {
           m.File("F" + std::to_string(i) + ".TXT", "x\n");
           words.push_back("F" + std::to_string(i) + ".TXT");
         }
         m.Tool(words).Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.ZIP"});
       },
       "BAD",
       kNested + "more than 5 entries inside",
       "",
       {"ZELM_NEST_ENTRIES=5"}},

      // --- Device names at every depth --------------------------------------------
      {"DeviceNameInNestedArc", "OUTER.ZIP",
       [](HostileBoard& b) {
         // A file literally named CON goes into an ARC inside the ZIP.
         Maker(b)
             .File("CON", "device\n")
             .Tool({"arc", "a", "INNER.ARC", "CON"})
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.ARC"});
       },
       "BAD", "NESTED ARCHIVE, device name inside, INNER.ARC/CON", ""},
      {"DeviceNameInNestedRar", "OUTER.ZIP",
       [](HostileBoard& b) {
         // The device name sits one directory down, GAME/COM1.TXT, inside a RAR.
         Maker(b)
             .File("INNER.RAR", testing::RarBytes({{"GAME/COM1.TXT", "device\n"}}))
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.RAR"});
       },
       "BAD", "NESTED ARCHIVE, device name inside, INNER.RAR/GAME/COM1.TXT", ""},

      // --- Clean uploads pass -------------------------------------------------------
      {"ZipOfZips", "OUTER.ZIP",
       [](HostileBoard& b) {
         // A.ZIP holds B.ZIP and README.TXT. The scan in A.ZIP~/B.ZIP~ shows both levels were
         // unpacked.
         Maker(b)
             .File("README.TXT", "hello\n")
             .Tool({"zip", "-q", "B.ZIP", "README.TXT"})
             .Tool({"zip", "-q", "A.ZIP", "B.ZIP", "README.TXT"})
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "A.ZIP"});
       },
       "GOOD", "", "A.ZIP~/B.ZIP~"},
      {"LzhInZip", "OUTER.ZIP",
       [](HostileBoard& b) {
         Maker(b)
             .File("README.TXT", "hello\n")
             .Tool({"jlha", "c", "INNER.LZH", "README.TXT"})
             .Tool({"zip", "-q", b.Path("UP/OUTER.ZIP"), "INNER.LZH"});
       },
       "GOOD", "", "INNER.LZH~"},
      {"SevenZipInArj", "OUTER.ARJ",
       [](HostileBoard& b) {
         // An ARJ upload holding a 7z; the 7z is scanned in INNER.7Z~.
         Maker(b)
             .File("README.TXT", "hello\n")
             .Tool({"7z", "a", "-bd", "-t7z", "INNER.7Z", "README.TXT"})
             .Tool({"arj", "a", "-y", b.Path("UP/OUTER.ARJ"), "INNER.7Z"});
       },
       "GOOD", "", "INNER.7Z~"},
      {"CleanSelfExtractingZip", "GAME.EXE",
       [](HostileBoard& b) {
         // A clean ZIP behind the stub passes after being cut out and scanned in SFX.ZIP~.
         Maker m(b);
         m.File("README.TXT", "hello\n").Tool({"zip", "-q", "GAME.ZIP", "README.TXT"});
         m.Up("GAME.ZIP", "GAME.EXE", Stub());
       },
       "GOOD", "", "SFX.ZIP~"},
  };
}

class LookInside : public ::testing::TestWithParam<NestCase> {};

TEST_P(LookInside, RightVerdictWithItsReasonWorkEmptyNothingOutsideChanged) {
  const NestCase& c = GetParam();
  HostileBoard b;
  PrepareBoard(b);
  // PrepareBoard's ASSERT only returns from the helper, so the test stops here itself.
  if (HasFatalFailure()) return;
  c.make(b);
  if (HasFatalFailure()) return;
  b.MakeSound(kSound);
  b.HandOverToNobody();
  // Taken before the run. Compared afterwards, only the two uploads may have changed.
  const hostile::Snapshot before = b.Take();

  hostile::RunOptions options;
  options.environment = c.environment;
  const hostile::RunOutcome outcome = b.Run({c.upload, kSound}, options);
  // A hung run leaves nothing worth checking, so this assertion stops the test.
  ASSERT_FALSE(outcome.hung) << "zelmor did not finish";
  EXPECT_EQ(outcome.exit_code, 0);

  EXPECT_EQ(b.Place(c.upload), c.place) << b.Log();
  EXPECT_EQ(b.Place(kSound), "GOOD");
  EXPECT_EQ(HostileBoard::Changes(before, b.Take(), {c.upload, kSound}), Lines{});
  // Every case, passing or rejected, must leave the work tree empty.
  EXPECT_EQ(b.WorkTree(), Lines{});
  const std::string report = ReadHostFile(b.Path("BBS/REPORT.TXT"));
  if (c.place == "GOOD") {
    EXPECT_EQ(b.Log().find("NESTED ARCHIVE"), std::string::npos) << b.Log();
  }
  if (!c.log_text.empty()) {
    EXPECT_NE(b.Log().find(c.log_text), std::string::npos) << b.Log();
    // Only rejections starting with NESTED also go to the report, next to the archive failure's
    // "upload < ... > Err=" line.
    if (c.log_text.rfind("NESTED", 0) == 0) {
      EXPECT_NE(report.find(c.log_text), std::string::npos) << report;
      // The archive failure's own line keeps its form.
      EXPECT_NE(report.find(c.upload + " < "), std::string::npos) << report;
      EXPECT_NE(report.find(" > Err="), std::string::npos) << report;
    }
  }
  if (!c.scanned.empty()) {
    // "." stands for the work directory itself; anything else is a path below it.
    const std::string wanted = c.scanned == "." ? b.Work() : b.Work() + "/" + c.scanned;
    bool found = false;
    // A single scan of this upload in the wanted directory is enough.
    for (const hostile::ScanRun& scan : hostile::ScansOf(b.Events(), c.upload)) {
      found = found || scan.directory == wanted;
    }
    EXPECT_TRUE(found) << "no scan in " << wanted;
  }
}

// Names each instance after its case; gtest needs these names to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Classes, LookInside, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<NestCase>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace zelm
