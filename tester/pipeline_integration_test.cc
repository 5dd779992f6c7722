// The built zelmor on temporary boards, with the real unzip, zip, arj,
// lhasa, arc, clamscan and mv.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;
using board::CallerPart;
using board::LinesAbout;
using board::WindowPart;
using Lines = std::vector<std::string>;

// The four step lines the caller sees for an archive that passes, each padded to its column and
// ending "Ok  !", followed by the blank line that closes the upload's part; ResultWindow shows the
// same texts with one space before the "!".
const std::string kAllOk =
    "Testing Archive File for Scratch ....   Ok  !\r\n"
    "Testing Archive File Integrity ......   Ok  !\r\n"
    "Scanning Archive File for Viruses ...   Ok  !\r\n"
    "Testing Archive File for Valid Date ... Ok  !\r\n\r\n";

// The log line written when an upload is received, with the caller name these boards are set up
// with.
std::string Received(const std::string& upload) {
  return "RECEIVING : " + upload + " BY JOHN SMITH";
}

// Whether the ZIP comment of an archive holds the board's banner.
bool ZipCommentHoldsBanner(const std::string& archive) {
  // unzip -z prints the archive's comment into a host file named after the archive plus
  // ".comment"; the file is read back and unlinked at once, so the good directory holds only
  // uploads when its Tree is compared.
  const std::string listing = archive + ".comment";
  const int exit_code = board::RunTool("/", {"unzip", "-z", archive}, {}, listing);
  const std::string text = ReadHostFile(listing);
  unlink(listing.c_str());
  // Both conditions must hold: when unzip fails, the result is false even if its output happens to
  // contain the banner text.
  return exit_code == 0 && text.find(board::kBanner) != std::string::npos;
}

// Each upload of the real-archive tests, made in the download directory.
void MakeUpload(Board& b, const std::string& upload) {
  // Each name maps to one kind of content; any name not listed falls through to a sound one-file
  // ZIP, which is how "A&B.ZIP" and "$(X).ZIP" are made.
  if (upload == "GAME.ZIP") {
    b.MakeZip(upload, {{"README.TXT", "hello\n"}, {"DATA/GAME.DAT", "game"}});
  } else if (upload == "BROKEN.ZIP") {
    // Built with WriteZip rather than MakeZip so that the GAME.DAT entry can carry its extra flag;
    // the test below expects unzip to report Err=2 for this archive.
    board::WriteZip(b.Path("UP/" + upload),
                    {{"README.TXT", "hello\n"}, {"GAME.DAT", "damaged", 0100644, true}});
  } else if (upload == "DEVICE.ZIP") {
    // CON is the entry the device-name test catches; README.TXT beside it keeps the rest of the
    // archive sound.
    b.MakeZip(upload, {{"CON", "device"}, {"README.TXT", "hello\n"}});
  } else if (upload == "EICAR.ZIP") {
    b.MakeZip(upload, {{"README.TXT", "hello\n"}, {"EICAR.COM", board::kEicar}});
  } else if (upload == "DEEPVIR.ZIP") {
    // The same infected content placed two directories down, so the scan must reach subdirectories
    // of the work tree and not only its top.
    b.MakeZip(upload, {{"README.TXT", "hello\n"}, {"SUB/DEEP/EICAR.COM", board::kEicar}});
  } else if (upload == "OLD.ZIP") {
    b.MakeZip(upload, {{"README.TXT", "hello\n"}});
    // Only the host date changes: the same content with its date left alone passes, as GAME.ZIP
    // does.
    SetHostDate(b.Path("UP/" + upload), 1990, 6, 1);
  } else if (upload == "CLEAN.EXE") {
    WriteHostFile(b.Path("UP/" + upload), "MZ clean program");
  } else if (upload == "VIRUS.EXE") {
    WriteHostFile(b.Path("UP/" + upload), board::kEicar);
  } else if (upload == "GAME.ARJ" || upload == "GAME.ARC") {
    // arj and arc pack from the directory they are started in, so README.TXT is written into a
    // source directory of its own, the tool is started there, and the archive is named by its full
    // path in UP.
    const std::string source = b.Path("src-" + upload);
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    WriteHostFile(source + "/README.TXT", "hello\n");
    const std::vector<std::string> words =
        upload == "GAME.ARJ"
            ? std::vector<std::string>{"arj", "a", "-y", b.Path("UP/" + upload),
                                       "README.TXT"}
            : std::vector<std::string>{"arc", "a", b.Path("UP/" + upload), "README.TXT"};
    // Streaming the upload name makes a failed pack say which archive it was.
    ASSERT_EQ(board::RunTool(source, words), 0) << upload;
  } else if (upload == "GAME.LZH") {
    // No LZH packer is run: WriteLzh builds the one-entry archive itself.
    board::WriteLzh(b.Path("UP/" + upload), "README.TXT", "hello\n");
  } else if (upload == "NOTES.TXT") {
    WriteHostFile(b.Path("UP/" + upload), "notes\n");
  } else {
    b.MakeZip(upload, {{"README.TXT", "hello\n"}});
  }
}

// A board of its own for each test, with the uploads the test looks at.
class RealArchives : public ::testing::Test {
 protected:
  // Makes each listed upload in UP, runs the built program once over the whole list, and keeps the
  // exit code and the four outputs (caller text, screen log, log and report) for the checks.
  void RunWith(const std::vector<std::string>& uploads) {
    for (const std::string& upload : uploads) MakeUpload(b_, upload);
    exit_code_ = b_.Run(uploads);
    caller_ = b_.Caller();
    screen_ = b_.ScreenLog();
    log_ = b_.Log();
    report_ = b_.Report();
  }

  // Where an upload ended: "GOOD", "BAD" or "UP".
  std::string Place(const std::string& upload) const {
    // Concatenates every directory that holds the name, so an upload left in two places reads as,
    // for example, "UPGOOD", and a vanished one reads as "". Both fail a comparison against a
    // single directory name.
    std::string place;
    for (const char* dir : {"UP", "GOOD", "BAD"}) {
      if (HostExists(b_.Path(std::string(dir) + "/" + upload))) place += dir;
    }
    return place;
  }

  // The fixture is constructed anew for each TEST_F, so each test works on a board tree of its
  // own.
  Board b_;
  // Stays -1 until RunWith stores the program's exit code.
  int exit_code_ = -1;
  std::string caller_, screen_, log_, report_;
};

// Fourteen uploads that between them pass, fail at each step, or carry shell characters in their
// names; only what is left over is checked here.
TEST_F(RealArchives, RunEndsNormallyWithAnEmptyWorkDirectory) {
  // Every kind of upload in one batch.
  RunWith({"NOTES.TXT", "GAME.ZIP", "BROKEN.ZIP", "DEVICE.ZIP", "EICAR.ZIP",
           "DEEPVIR.ZIP", "OLD.ZIP", "CLEAN.EXE", "VIRUS.EXE", "GAME.ARJ", "GAME.LZH",
           "GAME.ARC", "A&B.ZIP", "$(X).ZIP"});
  EXPECT_EQ(exit_code_, 0);
  // WORK and UP both end empty whatever each upload's verdict, and OUTSIDE still holds only
  // KEEP.TXT.
  EXPECT_EQ(b_.Tree("WORK"), Lines{});
  EXPECT_EQ(b_.Tree("UP"), Lines{});
  EXPECT_EQ(b_.Tree("OUTSIDE"), Lines{"KEEP.TXT"});
  // No second name of a stamped upload is left behind.
  for (const std::string& name : b_.Tree("GOOD")) {
    // rfind at position 0 tests for the "ZLM" prefix of the second names given to uploads for
    // stamping: none may remain in GOOD.
    EXPECT_NE(name.rfind("ZLM", 0), 0u) << name;
  }
  EXPECT_NE(caller_.find("\r\nZELMOR is done ...\r\n\r\n"), std::string::npos);
  // Every log line carries the one date and time of the run.
  Lines stamps;
  // Every collected stamp must equal the first, so the whole run writes one clock reading rather
  // than one per line.
  LinesAbout(log_, ".", &stamps);
  ASSERT_FALSE(stamps.empty());
  for (const std::string& stamp : stamps) EXPECT_EQ(stamp, stamps.front());
  // Only under a fixed clock is the stamp's text known in advance; otherwise the check is limited
  // to the stamps being equal.
  if (Board::FixedClock()) {
    EXPECT_EQ(stamps.front().rfind("3/5/1993 - 9:0", 0), 0u);
  }
}

TEST_F(RealArchives, SoundZipIsAcceptedAndStampedWithTheBanner) {
  // Not last: the closing message adds a blank line to the last upload's part.
  RunWith({"GAME.ZIP", "NOTES.TXT"});
  EXPECT_EQ(Place("GAME.ZIP"), "GOOD");
  // unzip is run on the file in GOOD, so the banner is present after the move; the execution
  // window below shows it applied to ZLM00001.ZIP after the mv line.
  EXPECT_TRUE(ZipCommentHoldsBanner(b_.Path("GOOD/GAME.ZIP")));
  EXPECT_EQ(CallerPart(caller_, "GAME.ZIP"), "Processing : GAME.ZIP\r\n" + kAllOk);
  // The result window has single-space "Ok !" where the caller got two spaces, and it ends with
  // one blank line.
  EXPECT_EQ(
      WindowPart(screen_, "ResultWindow", "GAME.ZIP"),
      (Lines{"Processing : GAME.ZIP", "Testing Archive File for Scratch ....   Ok !",
             "Testing Archive File Integrity ......   Ok !",
             "Scanning Archive File for Viruses ...   Ok !",
             "Testing Archive File for Valid Date ... Ok !", ""}));
  // The execution window echoes the commands as this board configures them: extraction in C:\WORK,
  // a scan with no name, a scan of the archive by name, the date test, the move to GOOD and then
  // the banner command.
  EXPECT_EQ(WindowPart(screen_, "ExecutionWindow", "GAME.ZIP"),
            (Lines{"Processing : GAME.ZIP", "C:\\WORK\\unzip  -o C:\\UP\\GAME.ZIP",
                   "clamscan  -d C:\\BBS\\eicar.hdb",
                   "clamscan  GAME.ZIP -d C:\\BBS\\eicar.hdb", "Testing For Date ...",
                   "mv C:\\UP\\GAME.ZIP C:\\GOOD -f", "",
                   " pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT", ""}));
  // A passing upload writes only its RECEIVING line to the log and nothing at all to the report.
  EXPECT_EQ(LinesAbout(log_, "GAME.ZIP"), Lines{Received("GAME.ZIP")});
  EXPECT_EQ(LinesAbout(report_, "GAME.ZIP"), Lines{});
}

TEST_F(RealArchives, DamagedZipGoesBadWithTheTextsOfUnzipsExitCode) {
  RunWith({"BROKEN.ZIP"});
  EXPECT_EQ(Place("BROKEN.ZIP"), "BAD");
  // The failing step's Bad is followed by the text for unzip's exit code and the request to
  // verify; no scan or date lines come after it.
  EXPECT_EQ(CallerPart(caller_, "BROKEN.ZIP"),
            "Processing : BROKEN.ZIP\r\n"
            "Testing Archive File for Scratch ....   Ok  !\r\n"
            "Testing Archive File Integrity ......   Bad !\r\n"
            "ERROR in ZIP file \r\n"
            "Please Verify : BROKEN.ZIP\r\n\r\n");
  // unzip's exit code appears as Err=2 in both the log line and the report line.
  EXPECT_EQ(
      LinesAbout(log_, "BROKEN.ZIP"),
      (Lines{Received("BROKEN.ZIP"), "BROKEN.ZIP: Error in file < JOHN SMITH > Err=2"}));
  EXPECT_EQ(LinesAbout(report_, "BROKEN.ZIP"),
            Lines{"Archive problem: BROKEN.ZIP < JOHN SMITH > Err=2"});
  const Lines exec = WindowPart(screen_, "ExecutionWindow", "BROKEN.ZIP");
  // Only the presence of the exit code's text in the execution window is checked, not where it
  // appears.
  EXPECT_NE(std::find(exec.begin(), exec.end(), "ZIP : Error in file "), exec.end());
}

TEST_F(RealArchives, ZipWithADeviceNamedEntryFailsTheDeviceTestThenTheArchivePath) {
  RunWith({"DEVICE.ZIP"});
  EXPECT_EQ(Place("DEVICE.ZIP"), "BAD");
  // After the device test's Bad and its blank line, the archive step's own "  Bad !" and its CRC
  // text follow, without the usual Integrity label.
  EXPECT_EQ(CallerPart(caller_, "DEVICE.ZIP"),
            "Processing : DEVICE.ZIP\r\n"
            "Testing Archive File for Scratch ....   Bad !\r\n\r\n"
            "  Bad !\r\n"
            "FAIL on CRC Check \r\n"
            "Please Verify : DEVICE.ZIP\r\n\r\n");
  // The report gets two lines, the device test's with Err=0 and the archive step's with Err=1; the
  // log keeps only the second.
  EXPECT_EQ(LinesAbout(report_, "DEVICE.ZIP"),
            (Lines{"Device Test problem: DEVICE.ZIP < JOHN SMITH > Err=0",
                   "Archive problem: DEVICE.ZIP < JOHN SMITH > Err=1"}));
  EXPECT_EQ(LinesAbout(log_, "DEVICE.ZIP"),
            (Lines{Received("DEVICE.ZIP"),
                   "DEVICE.ZIP: Fail on CRC check < JOHN SMITH > Err=1"}));
}

// Both archives fail at the scan: one has the infected file at the top of the work tree, the other
// has it two directories down.
TEST_F(RealArchives, InfectedArchivesFailTheScanAtTheTopAndDeepDown) {
  RunWith({"EICAR.ZIP", "DEEPVIR.ZIP"});
  for (const std::string upload : {"EICAR.ZIP", "DEEPVIR.ZIP"}) {
    EXPECT_EQ(Place(upload), "BAD") << upload;
    EXPECT_EQ(CallerPart(caller_, upload),
              "Processing : " + upload +
                  "\r\n"
                  "Testing Archive File for Scratch ....   Ok  !\r\n"
                  "Testing Archive File Integrity ......   Ok  !\r\n"
                  "Scanning Archive File for Viruses ...   Bad !\r\n"
                  "Please Verify : " +
                  upload + "\r\n\r\n");
    // Beside the usual line, what the scanner found, named inside the archive.
    const std::string found = upload == "EICAR.ZIP" ? "EICAR.COM" : "SUB/DEEP/EICAR.COM";
    EXPECT_EQ(LinesAbout(log_, upload),
              (Lines{Received(upload), "SCAN Error on " + upload + " <> JOHN SMITH",
                     upload + ": " + found +
                         ": Eicar-Test-Signature.UNOFFICIAL FOUND < JOHN SMITH"}));
    // Err=0 here, because the walk of the work tree found it; the program-file test below reports
    // the scanner's exit code 1 instead.
    EXPECT_EQ(LinesAbout(report_, upload),
              Lines{"Scanner problem: " + upload + " < JOHN SMITH > Err=0"});
  }
}

TEST_F(RealArchives, UploadDatedInTheConfiguredYearFails) {
  RunWith({"OLD.ZIP"});
  EXPECT_EQ(Place("OLD.ZIP"), "BAD");
  // The date step's Bad has two spaces before the "!", unlike the "Bad !" of the other steps.
  EXPECT_NE(CallerPart(caller_, "OLD.ZIP")
                .find("Testing Archive File for Valid Date ... Bad  !\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(LinesAbout(report_, "OLD.ZIP"),
            Lines{"Date problem: OLD.ZIP < JOHN SMITH > Err=0"});
}

// Programs skip the scratch and integrity steps: nothing is unpacked, and the scanner is given the
// file's name.
TEST_F(RealArchives, ProgramFilesAreScannedByName) {
  RunWith({"CLEAN.EXE", "VIRUS.EXE"});
  EXPECT_EQ(Place("CLEAN.EXE"), "GOOD");
  EXPECT_EQ(CallerPart(caller_, "CLEAN.EXE"),
            "Processing : CLEAN.EXE\r\n"
            "Scanning Archive File for Viruses ...   Ok  !\r\n"
            "Testing Archive File for Valid Date ... Ok  !\r\n\r\n");
  // Index 1 is the first line after "Processing": the scan by name is the first command, with no
  // work-tree scan before it.
  EXPECT_EQ(WindowPart(screen_, "ExecutionWindow", "CLEAN.EXE")[1],
            "clamscan  CLEAN.EXE -d C:\\BBS\\eicar.hdb");

  EXPECT_EQ(Place("VIRUS.EXE"), "BAD");
  EXPECT_EQ(CallerPart(caller_, "VIRUS.EXE"),
            "Processing : VIRUS.EXE\r\n"
            "Scanning Archive File for Viruses ...   Bad !\r\n"
            "Please Verify : VIRUS.EXE\r\n\r\n");
  // Err=1 is the scanner's own exit code for the infected program.
  EXPECT_EQ(LinesAbout(report_, "VIRUS.EXE"),
            Lines{"Scanner problem: VIRUS.EXE < JOHN SMITH > Err=1"});
}

// For an ARJ upload, arj runs three times: a listing for the device test, extraction with x -y,
// and c -z for the banner.
TEST_F(RealArchives, ArjIsListedUnpackedAndGetsItsBannerThroughArj) {
  RunWith({"GAME.ARJ"});
  EXPECT_EQ(Place("GAME.ARJ"), "GOOD");
  EXPECT_EQ(CallerPart(caller_, "GAME.ARJ"), "Processing : GAME.ARJ\r\n" + kAllOk);
  const Lines exec = WindowPart(screen_, "ExecutionWindow", "GAME.ARJ");
  EXPECT_NE(std::find(exec.begin(), exec.end(), "C:\\WORK\\arj   x -y C:\\UP\\GAME.ARJ"),
            exec.end());
  EXPECT_NE(
      std::find(exec.begin(), exec.end(), "arj  c -zC:\\BBS\\BANNER.TXT  ZLM00001.ARJ"),
      exec.end());
  const std::string archive = ReadHostFile(b_.Path("GOOD/GAME.ARJ"));
  // An ARJ has no zip comment to list, so the banner text is searched for in the raw archive
  // bytes.
  EXPECT_NE(archive.find("Tested on the Zelmor test board"), std::string::npos);
}

// Neither format receives the banner; only the LZH is checked for the absence of "Tested on", the
// start of the banner text.
TEST_F(RealArchives, LzhAndArcAreUnpackedWithoutListingOrBanner) {
  RunWith({"GAME.LZH", "GAME.ARC"});
  for (const std::string upload : {"GAME.LZH", "GAME.ARC"}) {
    EXPECT_EQ(Place(upload), "GOOD") << upload;
    EXPECT_EQ(CallerPart(caller_, upload), "Processing : " + upload + "\r\n" + kAllOk);
  }
  EXPECT_EQ(ReadHostFile(b_.Path("GOOD/GAME.LZH")).find("Tested on"), std::string::npos);
}

// No configured suffix matches .TXT, so like a program the file is scanned by name and then date
// tested.
TEST_F(RealArchives, TextFileIsScannedItselfLikeAProgramFile) {
  RunWith({"NOTES.TXT"});
  EXPECT_EQ(Place("NOTES.TXT"), "GOOD");
  EXPECT_EQ(CallerPart(caller_, "NOTES.TXT"),
            "Processing : NOTES.TXT\r\n"
            "Scanning Archive File for Viruses ...   Ok  !\r\n"
            "Testing Archive File for Valid Date ... Ok  !\r\n\r\n");
  EXPECT_EQ(LinesAbout(log_, "NOTES.TXT"), Lines{Received("NOTES.TXT")});
}

TEST_F(RealArchives, NamesWithShellCharactersAreTestedLikeAnyOther) {
  RunWith({"A&B.ZIP", "$(X).ZIP"});
  for (const std::string upload : {"A&B.ZIP", "$(X).ZIP"}) {
    EXPECT_EQ(Place(upload), "GOOD") << upload;
    EXPECT_EQ(CallerPart(caller_, upload), "Processing : " + upload + "\r\n" + kAllOk);
    EXPECT_TRUE(ZipCommentHoldsBanner(b_.Path("GOOD/" + upload))) << upload;
  }
  EXPECT_FALSE(HostExists(b_.Path("B.ZIP")));
  EXPECT_FALSE(HostExists(b_.Path("BBS/B.ZIP")));
}

// The scanner is a script that notes the directory it was started in.
class WorkTreeOnABoard : public ::testing::Test {
 protected:
  // recscan replaces the configured scanner: at each start it appends its working directory to
  // scans.txt and exits 0. ScannerOptions is emptied, so the script receives no configured
  // options.
  void SetUp() override {
    WriteHostFile(b_.Path("BIN/recscan"),
                  "#!/bin/sh\npwd >> " + b_.Path("scans.txt") + "\nexit 0\n", 0755);
    std::vector<std::string> config = board::StandardConfiguration();
    config[ConfigLine("ScannerProgram")] = "C:\\BIN\\recscan";
    config[ConfigLine("ScannerOptions")] = "";
    b_.Configure(config);
  }

  // Splits scans.txt into one entry per pwd line the script appended, in the order the scans ran.
  Lines Scans() {
    Lines lines;
    const std::string text = ReadHostFile(b_.Path("scans.txt"));
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  // The host path of the work directory, or of the given subdirectory under it.
  std::string Work(const std::string& sub = "") {
    return b_.Path("WORK") + (sub.empty() ? "" : "/" + sub);
  }

  Board b_;
};

TEST_F(WorkTreeOnABoard, ScannerRunsOncePerDirectoryWithItCurrent) {
  // One scan per directory of the extracted tree, the top first, then one more from UP for the
  // archive itself.
  b_.MakeZip("NESTED.ZIP", {{"A.TXT", "a"}, {"SUB/B.TXT", "b"}, {"SUB/DEEP/C.TXT", "c"}});
  ASSERT_EQ(b_.Run({"NESTED.ZIP"}), 0);
  // Then the archive itself, from the download directory.
  EXPECT_EQ(Scans(), (Lines{Work(), Work("SUB"), Work("SUB/DEEP"), b_.Path("UP")}));
  EXPECT_EQ(b_.Tree("WORK"), Lines{});
  EXPECT_TRUE(HostExists(b_.Path("GOOD/NESTED.ZIP")));
}

TEST_F(WorkTreeOnABoard, FailedExtractionLeavesNothingBehind) {
  // The flagged SUB/Y.TXT entry makes the extraction fail; the scanner is then never started, and
  // what was unpacked before the failure is gone from WORK.
  board::WriteZip(b_.Path("UP/FAILED.ZIP"), {{"SUB/", "", 040755},
                                             {"SUB/X.TXT", "x"},
                                             {"SUB/Y.TXT", "y", 0100644, true},
                                             {"TOP.TXT", "top"}});
  ASSERT_EQ(b_.Run({"FAILED.ZIP"}), 0);
  EXPECT_EQ(Scans(), Lines{});
  EXPECT_EQ(b_.Tree("WORK"), Lines{});
  EXPECT_TRUE(HostExists(b_.Path("BAD/FAILED.ZIP")));
}

TEST_F(WorkTreeOnABoard, ReadOnlyDotAndLockedEntriesAreGoneAfterwards) {
  // Entries with a read-only file, dot names, and a directory with no permission bits holding a
  // read-only file; WORK must still end empty.
  board::WriteZip(b_.Path("UP/PERMS.ZIP"), {{"RO.TXT", "r", 0100444},
                                            {".hidden", "h"},
                                            {".dot/", "", 040755},
                                            {".dot/F.TXT", "f"},
                                            {"LOCKED/", "", 040000},
                                            {"LOCKED/G.TXT", "g", 0100444}});
  ASSERT_EQ(b_.Run({"PERMS.ZIP"}), 0);
  EXPECT_EQ(b_.Tree("WORK"), Lines{});
  EXPECT_TRUE(HostExists(b_.Path("GOOD/PERMS.ZIP")));
  // The next upload is judged on its own files only.
  b_.MakeZip("NEXT.ZIP", {{"N.TXT", "n"}});
  // Removing scans.txt first makes Scans() show the second run alone: just the top of WORK and
  // then UP, none of PERMS.ZIP's directories.
  unlink(b_.Path("scans.txt").c_str());
  ASSERT_EQ(b_.Run({"NEXT.ZIP"}), 0);
  EXPECT_EQ(Scans(), (Lines{Work(), b_.Path("UP")}));
}

TEST_F(WorkTreeOnABoard, HostileEntriesTouchNothingOutsideTheWorkDirectory) {
  const std::string outside = b_.Path("OUTSIDE");
  // A path beside the board's root, which the entry "../../" plus its last component would reach
  // from WORK.
  const std::string above = b_.root() + "-escape.TXT";
  // Entries with ".." parts, an absolute path into OUTSIDE, a symlink to OUTSIDE with a file
  // written through it, a symlink to KEEP.TXT, and drive-letter names.
  board::WriteZip(b_.Path("UP/HOSTILE.ZIP"),
                  {{"../ESCAPE.TXT", "escape"},
                   {"../../" + above.substr(above.rfind('/') + 1), "escape"},
                   {outside + "/ABS.TXT", "absolute"},
                   {"LINK", outside, 0120777},
                   {"LINK/THROUGH.TXT", "through"},
                   {"FILELINK", outside + "/KEEP.TXT", 0120777},
                   {"Y:/INNER.TXT", "drive"},
                   {"Y:KEEP.TXT", "drive"}});
  ASSERT_EQ(b_.Run({"HOSTILE.ZIP"}), 0);
  EXPECT_EQ(b_.Tree("OUTSIDE"), Lines{"KEEP.TXT"});
  // KEEP.TXT still reads "keep", so nothing was written through FILELINK.
  EXPECT_EQ(ReadHostFile(outside + "/KEEP.TXT"), "keep");
  EXPECT_FALSE(HostExists(b_.Path("ESCAPE.TXT")));
  EXPECT_FALSE(HostExists(above));
  EXPECT_EQ(b_.Tree("WORK"), Lines{});
  // Each scan ran in WORK or below it, or in UP for the archive itself.
  for (const std::string& scan : Scans()) {
    EXPECT_TRUE(scan.rfind(Work(), 0) == 0 || scan == b_.Path("UP"))
        << "scanned outside: " << scan;
  }
  EXPECT_TRUE(HostExists(b_.Path("BAD/HOSTILE.ZIP")));
}

// Boards whose configuration the sysop got wrong.
class MisconfiguredBoard : public ::testing::Test {
 protected:
  // Each test configures b_ itself before running it.
  Board b_;
};

TEST_F(MisconfiguredBoard, WorkDirectoryThatIsTheDownloadDirectoryIsRefused) {
  std::vector<std::string> config = board::StandardConfiguration();
  // The work directory is spelled in lower case as the download directory; since the work
  // directory is emptied before extraction, using it would empty UP.
  config[ConfigLine("WorkPath")] = "C:\\up";
  b_.Configure(config);
  b_.MakeZip("KEEP.ZIP", {{"README.TXT", "hello\n"}});
  WriteHostFile(b_.Path("UP/NOTES.TXT"), "notes");

  // Exit code 3, with no upload moved, tested or shown to the caller.
  EXPECT_EQ(b_.Run({"KEEP.ZIP", "NOTES.TXT"}), 3);
  EXPECT_EQ(b_.Tree("UP"), (Lines{"KEEP.ZIP", "NOTES.TXT"}));
  EXPECT_EQ(b_.Tree("GOOD"), Lines{});
  EXPECT_EQ(b_.Tree("BAD"), Lines{});
  EXPECT_EQ(
      LinesAbout(b_.Log(), "C:\\up"),
      Lines{"WORK DIRECTORY REFUSED : C:\\up (it is or holds the download directory); "
            "no upload tested <> JOHN SMITH"});
  // The screen log writes "Window: text", so this line shows the refusal went to the execution
  // window.
  EXPECT_NE(b_.ScreenLog().find("ExecutionWindow: Work directory refused : C:\\up\n"),
            std::string::npos);
  EXPECT_EQ(b_.Caller().find("Processing"), std::string::npos);
}

TEST_F(MisconfiguredBoard, ArchiverThatIsNotInstalledFailsWith65535) {
  // A program that does not exist takes the archive failure path with Err=65535; the upload goes
  // to BAD and the run still exits 0.
  std::vector<std::string> config = board::StandardConfiguration();
  config[ConfigLine("ArchiverProgram2")] = "lha-not-installed";
  b_.Configure(config);
  board::WriteLzh(b_.Path("UP/MISSING.LZH"), "README.TXT", "hello\n");

  EXPECT_EQ(b_.Run({"MISSING.LZH"}), 0);
  EXPECT_TRUE(HostExists(b_.Path("BAD/MISSING.LZH")));
  EXPECT_EQ(LinesAbout(b_.Log(), "MISSING.LZH"),
            (Lines{Received("MISSING.LZH"), "MISSING.LZH < JOHN SMITH > Err=65535"}));
  EXPECT_EQ(LinesAbout(b_.Report(), "MISSING.LZH"),
            Lines{"Archive problem: MISSING.LZH < JOHN SMITH > Err=65535"});
}

}  // namespace
}  // namespace zelm
