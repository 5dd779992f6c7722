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

const std::string kAllOk =
    "Testing Archive File for Scratch ....   Ok  !\r\n"
    "Testing Archive File Integrity ......   Ok  !\r\n"
    "Scanning Archive File for Viruses ...   Ok  !\r\n"
    "Testing Archive File for Valid Date ... Ok  !\r\n\r\n";

std::string Received(const std::string& upload) {
  return "RECEIVING : " + upload + " BY JOHN SMITH";
}

// Whether the ZIP comment of an archive holds the board's banner.
bool ZipCommentHoldsBanner(const std::string& archive) {
  const std::string listing = archive + ".comment";
  const int exit_code = board::RunTool("/", {"unzip", "-z", archive}, {}, listing);
  const std::string text = ReadHostFile(listing);
  unlink(listing.c_str());
  return exit_code == 0 && text.find(board::kBanner) != std::string::npos;
}

// One board, one run over every kind of upload; each test looks at one.
class RealArchives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board_ = new Board;
    Board& b = *board_;
    b.MakeZip("GAME.ZIP", {{"README.TXT", "hello\n"}, {"DATA/GAME.DAT", "game"}});
    board::WriteZip(b.Path("UP/BROKEN.ZIP"),
                    {{"README.TXT", "hello\n"}, {"GAME.DAT", "damaged", 0100644, true}});
    b.MakeZip("DEVICE.ZIP", {{"CON", "device"}, {"README.TXT", "hello\n"}});
    b.MakeZip("EICAR.ZIP", {{"README.TXT", "hello\n"}, {"EICAR.COM", board::kEicar}});
    b.MakeZip("DEEPVIR.ZIP",
              {{"README.TXT", "hello\n"}, {"SUB/DEEP/EICAR.COM", board::kEicar}});
    b.MakeZip("OLD.ZIP", {{"README.TXT", "hello\n"}});
    board::SetDate(b.Path("UP/OLD.ZIP"), 1990, 6, 1);
    WriteHostFile(b.Path("UP/CLEAN.EXE"), "MZ clean program");
    WriteHostFile(b.Path("UP/VIRUS.EXE"), board::kEicar);
    ASSERT_EQ(mkdir(b.Path("src").c_str(), 0755), 0);
    WriteHostFile(b.Path("src/README.TXT"), "hello\n");
    ASSERT_EQ(board::RunTool(b.Path("src"),
                             {"arj", "a", "-y", b.Path("UP/GAME.ARJ"), "README.TXT"}),
              0);
    ASSERT_EQ(
        board::RunTool(b.Path("src"), {"arc", "a", b.Path("UP/GAME.ARC"), "README.TXT"}),
        0);
    board::WriteLzh(b.Path("UP/GAME.LZH"), "README.TXT", "hello\n");
    WriteHostFile(b.Path("UP/NOTES.TXT"), "notes\n");
    b.MakeZip("A&B.ZIP", {{"README.TXT", "hello\n"}});
    b.MakeZip("$(X).ZIP", {{"README.TXT", "hello\n"}});

    exit_code_ = b.Run({"NOTES.TXT", "GAME.ZIP", "BROKEN.ZIP", "DEVICE.ZIP", "EICAR.ZIP",
                        "DEEPVIR.ZIP", "OLD.ZIP", "CLEAN.EXE", "VIRUS.EXE", "GAME.ARJ",
                        "GAME.LZH", "GAME.ARC", "A&B.ZIP", "$(X).ZIP"});
    caller_ = b.Caller();
    screen_ = b.ScreenLog();
    log_ = b.Log();
    report_ = b.Report();
  }
  static void TearDownTestSuite() {
    delete board_;
    board_ = nullptr;
  }

  // Where an upload ended: "GOOD", "BAD" or "UP".
  static std::string Place(const std::string& upload) {
    std::string place;
    for (const char* dir : {"UP", "GOOD", "BAD"}) {
      if (HostExists(board_->Path(std::string(dir) + "/" + upload))) place += dir;
    }
    return place;
  }

  static Board* board_;
  static int exit_code_;
  static std::string caller_, screen_, log_, report_;
};

Board* RealArchives::board_ = nullptr;
int RealArchives::exit_code_ = -1;
std::string RealArchives::caller_, RealArchives::screen_, RealArchives::log_,
    RealArchives::report_;

TEST_F(RealArchives, RunEndsNormallyWithAnEmptyWorkDirectory) {
  EXPECT_EQ(exit_code_, 0);
  EXPECT_EQ(board_->Tree("WORK"), Lines{});
  EXPECT_EQ(board_->Tree("UP"), Lines{});
  EXPECT_EQ(board_->Tree("OUTSIDE"), Lines{"KEEP.TXT"});
  // No second name of a stamped upload is left behind.
  for (const std::string& name : board_->Tree("GOOD")) {
    EXPECT_NE(name.rfind("ZLM", 0), 0u) << name;
  }
  EXPECT_NE(caller_.find("\r\nZELMOR is done ...\r\n\r\n"), std::string::npos);
  // Every log line carries the one date and time of the run.
  Lines stamps;
  LinesAbout(log_, ".", &stamps);
  ASSERT_FALSE(stamps.empty());
  for (const std::string& stamp : stamps) EXPECT_EQ(stamp, stamps.front());
  if (Board::FixedClock()) {
    EXPECT_EQ(stamps.front().rfind("3/5/1993 - 9:0", 0), 0u);
  }
}

TEST_F(RealArchives, SoundZipIsAcceptedAndStampedWithTheBanner) {
  EXPECT_EQ(Place("GAME.ZIP"), "GOOD");
  EXPECT_TRUE(ZipCommentHoldsBanner(board_->Path("GOOD/GAME.ZIP")));
  EXPECT_EQ(CallerPart(caller_, "GAME.ZIP"), "Processing : GAME.ZIP\r\n" + kAllOk);
  EXPECT_EQ(
      WindowPart(screen_, "ResultWindow", "GAME.ZIP"),
      (Lines{"Processing : GAME.ZIP", "Testing Archive File for Scratch ....   Ok !",
             "Testing Archive File Integrity ......   Ok !",
             "Scanning Archive File for Viruses ...   Ok !",
             "Testing Archive File for Valid Date ... Ok !", ""}));
  EXPECT_EQ(WindowPart(screen_, "ExecutionWindow", "GAME.ZIP"),
            (Lines{"Processing : GAME.ZIP", "C:\\WORK\\unzip  -o C:\\UP\\GAME.ZIP",
                   "clamscan  -d C:\\BBS\\eicar.hdb",
                   "clamscan  GAME.ZIP -d C:\\BBS\\eicar.hdb", "Testing For Date ...",
                   "mv C:\\UP\\GAME.ZIP C:\\GOOD -f", "",
                   " pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT", ""}));
  EXPECT_EQ(LinesAbout(log_, "GAME.ZIP"), Lines{Received("GAME.ZIP")});
  EXPECT_EQ(LinesAbout(report_, "GAME.ZIP"), Lines{});
}

TEST_F(RealArchives, DamagedZipGoesBadWithTheTextsOfUnzipsExitCode) {
  EXPECT_EQ(Place("BROKEN.ZIP"), "BAD");
  EXPECT_EQ(CallerPart(caller_, "BROKEN.ZIP"),
            "Processing : BROKEN.ZIP\r\n"
            "Testing Archive File for Scratch ....   Ok  !\r\n"
            "Testing Archive File Integrity ......   Bad !\r\n"
            "ERROR in ZIP file \r\n"
            "Please Verify : BROKEN.ZIP\r\n\r\n");
  EXPECT_EQ(
      LinesAbout(log_, "BROKEN.ZIP"),
      (Lines{Received("BROKEN.ZIP"), "BROKEN.ZIP: Error in file < JOHN SMITH > Err=2"}));
  EXPECT_EQ(LinesAbout(report_, "BROKEN.ZIP"),
            Lines{"Archive problem: BROKEN.ZIP < JOHN SMITH > Err=2"});
  const Lines exec = WindowPart(screen_, "ExecutionWindow", "BROKEN.ZIP");
  EXPECT_NE(std::find(exec.begin(), exec.end(), "ZIP : Error in file "), exec.end());
}

TEST_F(RealArchives, ZipWithADeviceNamedEntryFailsTheDeviceTestThenTheArchivePath) {
  EXPECT_EQ(Place("DEVICE.ZIP"), "BAD");
  EXPECT_EQ(CallerPart(caller_, "DEVICE.ZIP"),
            "Processing : DEVICE.ZIP\r\n"
            "Testing Archive File for Scratch ....   Bad !\r\n\r\n"
            "  Bad !\r\n"
            "FAIL on CRC Check \r\n"
            "Please Verify : DEVICE.ZIP\r\n\r\n");
  EXPECT_EQ(LinesAbout(report_, "DEVICE.ZIP"),
            (Lines{"Device Test problem: DEVICE.ZIP < JOHN SMITH > Err=0",
                   "Archive problem: DEVICE.ZIP < JOHN SMITH > Err=1"}));
  EXPECT_EQ(LinesAbout(log_, "DEVICE.ZIP"),
            (Lines{Received("DEVICE.ZIP"),
                   "DEVICE.ZIP: Fail on CRC check < JOHN SMITH > Err=1"}));
}

TEST_F(RealArchives, InfectedArchivesFailTheScanAtTheTopAndDeepDown) {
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
    EXPECT_EQ(LinesAbout(log_, upload),
              (Lines{Received(upload), "SCAN Error on " + upload + " <> JOHN SMITH"}));
    EXPECT_EQ(LinesAbout(report_, upload),
              Lines{"Scanner problem: " + upload + " < JOHN SMITH > Err=0"});
  }
}

TEST_F(RealArchives, UploadDatedInTheConfiguredYearFails) {
  EXPECT_EQ(Place("OLD.ZIP"), "BAD");
  EXPECT_NE(CallerPart(caller_, "OLD.ZIP")
                .find("Testing Archive File for Valid Date ... Bad  !\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(LinesAbout(report_, "OLD.ZIP"),
            Lines{"Date problem: OLD.ZIP < JOHN SMITH > Err=0"});
}

TEST_F(RealArchives, ProgramFilesAreScannedByName) {
  EXPECT_EQ(Place("CLEAN.EXE"), "GOOD");
  EXPECT_EQ(CallerPart(caller_, "CLEAN.EXE"),
            "Processing : CLEAN.EXE\r\n"
            "Scanning Archive File for Viruses ...   Ok  !\r\n"
            "Testing Archive File for Valid Date ... Ok  !\r\n\r\n");
  EXPECT_EQ(WindowPart(screen_, "ExecutionWindow", "CLEAN.EXE")[1],
            "clamscan  CLEAN.EXE -d C:\\BBS\\eicar.hdb");

  EXPECT_EQ(Place("VIRUS.EXE"), "BAD");
  EXPECT_EQ(CallerPart(caller_, "VIRUS.EXE"),
            "Processing : VIRUS.EXE\r\n"
            "Scanning Archive File for Viruses ...   Bad !\r\n"
            "Please Verify : VIRUS.EXE\r\n\r\n");
  EXPECT_EQ(LinesAbout(report_, "VIRUS.EXE"),
            Lines{"Scanner problem: VIRUS.EXE < JOHN SMITH > Err=1"});
}

TEST_F(RealArchives, ArjIsListedUnpackedAndGetsItsBannerThroughArj) {
  EXPECT_EQ(Place("GAME.ARJ"), "GOOD");
  EXPECT_EQ(CallerPart(caller_, "GAME.ARJ"), "Processing : GAME.ARJ\r\n" + kAllOk);
  const Lines exec = WindowPart(screen_, "ExecutionWindow", "GAME.ARJ");
  EXPECT_NE(std::find(exec.begin(), exec.end(), "C:\\WORK\\arj   x -y C:\\UP\\GAME.ARJ"),
            exec.end());
  EXPECT_NE(
      std::find(exec.begin(), exec.end(), "arj  c -zC:\\BBS\\BANNER.TXT  ZLM00001.ARJ"),
      exec.end());
  const std::string archive = ReadHostFile(board_->Path("GOOD/GAME.ARJ"));
  EXPECT_NE(archive.find("Tested on the Zelmor test board"), std::string::npos);
}

TEST_F(RealArchives, LzhAndArcAreUnpackedWithoutListingOrBanner) {
  for (const std::string upload : {"GAME.LZH", "GAME.ARC"}) {
    EXPECT_EQ(Place(upload), "GOOD") << upload;
    EXPECT_EQ(CallerPart(caller_, upload), "Processing : " + upload + "\r\n" + kAllOk);
  }
  EXPECT_EQ(ReadHostFile(board_->Path("GOOD/GAME.LZH")).find("Tested on"),
            std::string::npos);
}

TEST_F(RealArchives, TextFileIsScannedItselfLikeAProgramFile) {
  EXPECT_EQ(Place("NOTES.TXT"), "GOOD");
  EXPECT_EQ(CallerPart(caller_, "NOTES.TXT"),
            "Processing : NOTES.TXT\r\n"
            "Scanning Archive File for Viruses ...   Ok  !\r\n"
            "Testing Archive File for Valid Date ... Ok  !\r\n\r\n");
  EXPECT_EQ(LinesAbout(log_, "NOTES.TXT"), Lines{Received("NOTES.TXT")});
}

TEST_F(RealArchives, NamesWithShellCharactersAreTestedLikeAnyOther) {
  for (const std::string upload : {"A&B.ZIP", "$(X).ZIP"}) {
    EXPECT_EQ(Place(upload), "GOOD") << upload;
    EXPECT_EQ(CallerPart(caller_, upload), "Processing : " + upload + "\r\n" + kAllOk);
    EXPECT_TRUE(ZipCommentHoldsBanner(board_->Path("GOOD/" + upload))) << upload;
  }
  EXPECT_FALSE(HostExists(board_->Path("B.ZIP")));
  EXPECT_FALSE(HostExists(board_->Path("BBS/B.ZIP")));
}

// The scanner is a script that notes the directory it was started in.
class WorkTreeOnABoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    board_ = new Board;
    WriteHostFile(board_->Path("BIN/recscan"),
                  "#!/bin/sh\npwd >> " + board_->Path("scans.txt") + "\nexit 0\n");
    chmod(board_->Path("BIN/recscan").c_str(), 0755);
    std::vector<std::string> config = board::StandardConfiguration();
    config[10] = "C:\\BIN\\recscan";
    config[11] = "";
    board_->Configure(config);
  }
  static void TearDownTestSuite() {
    delete board_;
    board_ = nullptr;
  }
  void SetUp() override { unlink(board_->Path("scans.txt").c_str()); }

  Lines Scans() {
    Lines lines;
    const std::string text = ReadHostFile(board_->Path("scans.txt"));
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  std::string Work(const std::string& sub = "") {
    return board_->Path("WORK") + (sub.empty() ? "" : "/" + sub);
  }

  static Board* board_;
};

Board* WorkTreeOnABoard::board_ = nullptr;

TEST_F(WorkTreeOnABoard, ScannerRunsOncePerDirectoryWithItCurrent) {
  board_->MakeZip("NESTED.ZIP",
                  {{"A.TXT", "a"}, {"SUB/B.TXT", "b"}, {"SUB/DEEP/C.TXT", "c"}});
  ASSERT_EQ(board_->Run({"NESTED.ZIP"}), 0);
  // Then the archive itself, from the download directory.
  EXPECT_EQ(Scans(), (Lines{Work(), Work("SUB"), Work("SUB/DEEP"), board_->Path("UP")}));
  EXPECT_EQ(board_->Tree("WORK"), Lines{});
  EXPECT_TRUE(HostExists(board_->Path("GOOD/NESTED.ZIP")));
}

TEST_F(WorkTreeOnABoard, FailedExtractionLeavesNothingBehind) {
  board::WriteZip(board_->Path("UP/FAILED.ZIP"), {{"SUB/", "", 040755},
                                                  {"SUB/X.TXT", "x"},
                                                  {"SUB/Y.TXT", "y", 0100644, true},
                                                  {"TOP.TXT", "top"}});
  ASSERT_EQ(board_->Run({"FAILED.ZIP"}), 0);
  EXPECT_EQ(Scans(), Lines{});
  EXPECT_EQ(board_->Tree("WORK"), Lines{});
  EXPECT_TRUE(HostExists(board_->Path("BAD/FAILED.ZIP")));
}

TEST_F(WorkTreeOnABoard, ReadOnlyDotAndLockedEntriesAreGoneAfterwards) {
  board::WriteZip(board_->Path("UP/PERMS.ZIP"), {{"RO.TXT", "r", 0100444},
                                                 {".hidden", "h"},
                                                 {".dot/", "", 040755},
                                                 {".dot/F.TXT", "f"},
                                                 {"LOCKED/", "", 040000},
                                                 {"LOCKED/G.TXT", "g", 0100444}});
  ASSERT_EQ(board_->Run({"PERMS.ZIP"}), 0);
  EXPECT_EQ(board_->Tree("WORK"), Lines{});
  EXPECT_TRUE(HostExists(board_->Path("GOOD/PERMS.ZIP")));
  // The next upload is judged on its own files only.
  board_->MakeZip("NEXT.ZIP", {{"N.TXT", "n"}});
  unlink(board_->Path("scans.txt").c_str());
  ASSERT_EQ(board_->Run({"NEXT.ZIP"}), 0);
  EXPECT_EQ(Scans(), (Lines{Work(), board_->Path("UP")}));
}

TEST_F(WorkTreeOnABoard, HostileEntriesTouchNothingOutsideTheWorkDirectory) {
  const std::string outside = board_->Path("OUTSIDE");
  const std::string above = board_->root() + "-escape.TXT";
  board::WriteZip(board_->Path("UP/HOSTILE.ZIP"),
                  {{"../ESCAPE.TXT", "escape"},
                   {"../../" + above.substr(above.rfind('/') + 1), "escape"},
                   {outside + "/ABS.TXT", "absolute"},
                   {"LINK", outside, 0120777},
                   {"LINK/THROUGH.TXT", "through"},
                   {"FILELINK", outside + "/KEEP.TXT", 0120777},
                   {"Y:/INNER.TXT", "drive"},
                   {"Y:KEEP.TXT", "drive"}});
  ASSERT_EQ(board_->Run({"HOSTILE.ZIP"}), 0);
  EXPECT_EQ(board_->Tree("OUTSIDE"), Lines{"KEEP.TXT"});
  EXPECT_EQ(ReadHostFile(outside + "/KEEP.TXT"), "keep");
  EXPECT_FALSE(HostExists(board_->Path("ESCAPE.TXT")));
  EXPECT_FALSE(HostExists(above));
  EXPECT_EQ(board_->Tree("WORK"), Lines{});
  for (const std::string& scan : Scans()) {
    EXPECT_TRUE(scan.rfind(Work(), 0) == 0 || scan == board_->Path("UP"))
        << "scanned outside: " << scan;
  }
  EXPECT_TRUE(HostExists(board_->Path("BAD/HOSTILE.ZIP")));
}

// Boards whose configuration the sysop got wrong.
class MisconfiguredBoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_ = new Board; }
  static void TearDownTestSuite() {
    delete board_;
    board_ = nullptr;
  }
  void TearDown() override { board_->Configure(board::StandardConfiguration()); }
  static Board* board_;
};

Board* MisconfiguredBoard::board_ = nullptr;

TEST_F(MisconfiguredBoard, WorkDirectoryThatIsTheDownloadDirectoryIsRefused) {
  std::vector<std::string> config = board::StandardConfiguration();
  config[4] = "C:\\up";
  board_->Configure(config);
  board_->MakeZip("KEEP.ZIP", {{"README.TXT", "hello\n"}});
  WriteHostFile(board_->Path("UP/NOTES.TXT"), "notes");

  EXPECT_EQ(board_->Run({"KEEP.ZIP", "NOTES.TXT"}), 3);
  EXPECT_EQ(board_->Tree("UP"), (Lines{"KEEP.ZIP", "NOTES.TXT"}));
  EXPECT_EQ(board_->Tree("GOOD"), Lines{});
  EXPECT_EQ(board_->Tree("BAD"), Lines{});
  EXPECT_EQ(
      LinesAbout(board_->Log(), "C:\\up"),
      Lines{"WORK DIRECTORY REFUSED : C:\\up (it is or holds the download directory); "
            "no upload tested"});
  EXPECT_NE(
      board_->ScreenLog().find("ExecutionWindow: Work directory refused : C:\\up\n"),
      std::string::npos);
  EXPECT_EQ(board_->Caller().find("Processing"), std::string::npos);
  unlink(board_->Path("UP/KEEP.ZIP").c_str());
  unlink(board_->Path("UP/NOTES.TXT").c_str());
}

TEST_F(MisconfiguredBoard, ArchiverThatIsNotInstalledFailsWith65535) {
  std::vector<std::string> config = board::StandardConfiguration();
  config[18] = "lha-not-installed";
  board_->Configure(config);
  board::WriteLzh(board_->Path("UP/MISSING.LZH"), "README.TXT", "hello\n");

  EXPECT_EQ(board_->Run({"MISSING.LZH"}), 0);
  EXPECT_TRUE(HostExists(board_->Path("BAD/MISSING.LZH")));
  EXPECT_EQ(LinesAbout(board_->Log(), "MISSING.LZH"),
            (Lines{Received("MISSING.LZH"), "MISSING.LZH < JOHN SMITH > Err=65535"}));
  EXPECT_EQ(LinesAbout(board_->Report(), "MISSING.LZH"),
            Lines{"Archive problem: MISSING.LZH < JOHN SMITH > Err=65535"});
}

}  // namespace
}  // namespace zelm
