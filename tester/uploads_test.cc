/*
 * Tests how configured paths split into a drive and a DOS directory, how suffixes are taken, the
 * free-space report and the collecting of uploads, on a tester over two host drives from
 * TesterCoreTest. The path and suffix tests run the free functions over tables of cases. The other
 * fixtures set the four paths, run DerivePathDrives before ShowFreeSpace, and read the
 * DriveWindow's finished lines back from the screen log. CollectTest fills D:\UP and makes it
 * current before CollectUploads searches there.
 */
#include "tester/uploads.h"

#include <gtest/gtest.h>

#include "platform/testing/faulty_filesystem.h"
#include "tester/tester_core_test_support.h"

namespace zelm {
namespace {

TEST(SplitConfiguredPathTest, DriveLetterAndDirectory) {
  struct Case {
    const char* path;
    int drive;
    const char* dir;
  };
  const Case cases[] = {
      {"C:\\BBS\\UP", 3, "\\BBS\\UP"},
      {"c:\\bbs\\up", 3, "\\bbs\\up"},
      {"Z:\\", 26, "\\"},
      {"a:\\X", 1, "\\X"},
      {"D:UP", 4, ""},                // no backslash, no directory part
      {"D:/BBS/UP", 4, "\\BBS\\UP"},  // a slash separates as well
      {"\\BBS\\UP", 5, "\\BBS\\UP"},  // no drive: the current one (E: here)
      {"UP\\NEW", 5, "\\NEW"},        // a relative path names no drive U
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    // Drive 5 (E:) is current, so every path without "X:" gets 5. "UP\NEW" keeps only "\NEW",
    // because the directory part starts at the first separator.
    PathDrive split = SplitConfiguredPath(c.path, 5);
    EXPECT_EQ(split.drive, c.drive) << c.path;
    EXPECT_EQ(split.dir, c.dir) << c.path;
  }
}

TEST(UploadSuffixTest, AfterTheLastDotAtMostThree) {
  struct Case {
    const char* name;
    const char* suffix;
  };
  const Case cases[] = {
      {"GAME.ZIP", "ZIP"}, {"README", "REA"}, {"A.B", "B"},      {"A.TGZX", "TGZ"},
      {"x.tar.gz", "gz"},  {"AB", "AB"},      {"NOSUFFIX.", ""}, {".profile", "pro"},
  };
  // A name with no dot gives its first three characters ("README" to "REA"). A trailing dot gives
  // "". ".profile" gives "pro".
  for (const Case& c : cases) EXPECT_EQ(UploadSuffix(c.name), c.suffix) << c.name;
}

// Free space as the host would report it for a big disk.
class BigDiskFileSystem : public FaultyFileSystem {
 public:
  using FaultyFileSystem::FaultyFileSystem;
  // 0x123456789 prints as 4886718345, and 0x10000000A prints as 4294967306. Any other drive goes
  // to the wrapped file system, where Q fails and ShowFreeSpace shows 0.
  DosError FreeSpace(int drive, uint64_t* bytes) override {
    // Fixed figures over 4 GiB: the real disk's free space moves while
    // other programs write.
    if (drive == 4) {
      *bytes = 0x123456789ull;
      return kDosOk;
    }
    if (drive == 3) {
      *bytes = 0x10000000Aull;  // its low 32 bits alone would read 10
      return kDosOk;
    }
    return FaultyFileSystem::FreeSpace(drive, bytes);
  }
};

class UploadsTest : public TesterCoreTest {
 protected:
  // The test below finds the first line of the report at snapshot row 20 and the fourth at row 23.
  void OpenDriveWindow() {
    state().DriveWindow = screen_->Open(
        WindowSpec{"DriveWindow", 0, 19, 79, 24, 15, 7, 15, 7, FrameStyle::kDouble});
  }
  void Configure(const std::string& download, const std::string& work,
                 const std::string& move, const std::string& bad) {
    state().config.DownloadPath = download;
    state().config.WorkPath = work;
    state().config.MovePath = move;
    state().config.BadPath = bad;
  }
  std::vector<std::string> Collected() {
    std::vector<std::string> names;
    for (const UploadEntry& entry : state().UploadList) {
      names.push_back(entry.name + "|" + entry.suffix);
    }
    return names;
  }
};

TEST_F(UploadsTest, FreeSpaceReportHasFourLinesWithFullFigures) {
  BigDiskFileSystem big(*fs_);
  // UseFileSystem rebuilds the tester with a fresh state, so it must run before the window id or
  // the paths are put into state().
  UseFileSystem(big);
  OpenDriveWindow();
  MakeHostDirectory(D("UP"));
  Configure("d:\\up", "C:\\WORK", "D:\\GOOD", "q:\\BAD");
  DerivePathDrives(*tester_);
  ShowFreeSpace(*tester_);
  // ShowFreeSpace leaves the fourth line without a line end. Closing the window finishes it, so
  // all four reach the log.
  screen_->Close(state().DriveWindow);
  EXPECT_EQ(Lines("DriveWindow"),
            (std::vector<std::string>{
                "Space On Down drive (D)     : 4886718345",
                "Space On Work drive (C)     : 4294967306",
                "Space On Move drive (D)     : 4886718345",
                "Space On Bad  drive (Q)     : 0",  // a drive the host does not know
            }));
  EXPECT_EQ(state().DownloadDrive, 4);
  EXPECT_EQ(fs_->CurrentDrive(), 4) << "the download drive is made current";
  std::string dir;
  ASSERT_EQ(fs_->GetCurrentDirectory(4, &dir), kDosOk);
  EXPECT_EQ(dir, "\\UP");  // in the host spelling
}

TEST_F(UploadsTest, FourthLineHasNoLineEndAndAllStayInView) {
  OpenDriveWindow();
  Configure("C:\\", "C:\\", "C:\\", "C:\\");
  DerivePathDrives(*tester_);
  ShowFreeSpace(*tester_);
  // Before the window closes only three lines are finished.
  EXPECT_EQ(Lines("DriveWindow").size(), 3u);
  std::istringstream snapshot(screen_->Snapshot());
  std::vector<std::string> rows;
  for (std::string row; std::getline(snapshot, row);) rows.push_back(row);
  EXPECT_NE(rows.at(20).find("Space On Down drive (C)     : "), std::string::npos);
  EXPECT_NE(rows.at(23).find("Space On Bad  drive (C)     : "), std::string::npos);
}

TEST_F(UploadsTest, MissingDownloadDirectoryLeavesTheCurrentOne) {
  OpenDriveWindow();
  MakeHostDirectory(C("HERE"));
  ASSERT_EQ(fs_->ChangeDirectory("C:\\HERE"), kDosOk);
  // C:\NOTTHERE does not exist, so the directory change fails and its error is ignored. C:\HERE
  // stays current.
  Configure("C:\\NOTTHERE", "C:\\W", "C:\\G", "C:\\B");
  DerivePathDrives(*tester_);
  ShowFreeSpace(*tester_);
  std::string dir;
  ASSERT_EQ(fs_->GetCurrentDirectory(3, &dir), kDosOk);
  EXPECT_EQ(dir, "\\HERE");
}

class CollectTest : public UploadsTest {
 protected:
  void SetUp() override {
    UploadsTest::SetUp();
    if (HasFatalFailure()) return;
    MakeHostDirectory(D("UP"));
    // The mix of cases and a name with no suffix shows that matching ignores case, while the
    // listing keeps byte order.
    for (const char* name : {"B.ZIP", "a.zip", "C.ZIP", "README", "NOTE.TXT", "x.arj"}) {
      WriteHostFile(D(std::string("UP/") + name), name);
    }
    MakeHostDirectory(D("UP/DIR.ZIP"));
    ASSERT_EQ(fs_->ChangeDirectory("D:\\UP"), kDosOk);
    ASSERT_EQ(fs_->SelectDrive(4), kDosOk);
  }
  void Collect(const std::string& bbs_type, std::vector<std::string> arguments) {
    state().config.BbsType = bbs_type;
    // CollectUploads skips the first argument, so "C:\BBS" goes in ahead of the patterns.
    arguments.insert(arguments.begin(), "C:\\BBS");
    state().arguments = arguments;
    CollectUploads(*tester_);
  }
};

TEST_F(CollectTest, PatternCollectsNormalFilesInSearchOrder) {
  Collect("SF", {"*.ZIP"});
  // The search lists names in byte order; the directory DIR.ZIP is left out.
  EXPECT_EQ(Collected(),
            (std::vector<std::string>{"B.ZIP|ZIP", "C.ZIP|ZIP", "a.zip|zip"}));
}

TEST_F(CollectTest, EveryArgumentAndEveryMatchCounts) {
  // "nothing.*" adds no entry. "c.zip" matches C.ZIP a second time, and both entries stay.
  Collect("SF", {"C.ZIP", "README", "nothing.*", "c.zip", "*.ARJ", "NOTE.TXT"});
  EXPECT_EQ(Collected(), (std::vector<std::string>{"C.ZIP|ZIP", "README|REA", "C.ZIP|ZIP",
                                                   "x.arj|arj", "NOTE.TXT|TXT"}));
}

TEST_F(CollectTest, HiddenFilesAreNotCollected) {
  // Needs user extended attributes on the host, where the DOS attributes set below are kept.
  RequireUserXattrs();
  ASSERT_TRUE(SetDosAttrib(D("UP/B.ZIP"), "0x22"));
  ASSERT_TRUE(SetDosAttrib(D("UP/C.ZIP"), "0x24"));
  Collect("SF", {"*.ZIP"});
  EXPECT_EQ(Collected(), (std::vector<std::string>{"a.zip|zip"}));
}

TEST_F(CollectTest, TriBbsLooksForTheNameInTheDownloadDirectory) {
  MakeHostDirectory(C("TRIBBS"));
  MakeHostDirectory(C("TRIBBS/UPLOAD"));
  WriteHostFile(C("TRIBBS/UPLOAD/GAME.ZIP"), "x");
  WriteHostFile(D("UP/GAME.ZIP"), "y");
  // For "TRI" everything up to the last separator is dropped, so both names are searched in D:\UP.
  // GAME.ZIP there is the "y" file, and A.ZIP matches a.zip, which C:\TRIBBS\UPLOAD lacks.
  Collect("TRI", {"C:\\TRIBBS\\UPLOAD\\GAME.ZIP", "C:/TRIBBS/UPLOAD/A.ZIP"});
  EXPECT_EQ(Collected(), (std::vector<std::string>{"GAME.ZIP|ZIP", "a.zip|zip"}));
}

TEST_F(CollectTest, OtherBbsTypesSearchWhereTheArgumentPoints) {
  MakeHostDirectory(C("ELSE"));
  WriteHostFile(C("ELSE/OTHER.ZIP"), "x");
  Collect("SF", {"C:\\ELSE\\*.ZIP"});
  EXPECT_EQ(Collected(), (std::vector<std::string>{"OTHER.ZIP|ZIP"}));
  // The type is compared exactly, so "tri" keeps the directory part and searches C:\ELSE.
  Collect("tri", {"C:\\ELSE\\*.ZIP"});  // "TRI" only in capitals
  EXPECT_EQ(Collected(), (std::vector<std::string>{"OTHER.ZIP|ZIP"}));
}

TEST_F(CollectTest, NoUploadArgumentsCollectNothing) {
  Collect("SF", {});
  EXPECT_TRUE(state().UploadList.empty());
}

TEST_F(CollectTest, LongHostNamesAreKeptWhole) {
  // An 84-character host name stays whole in UploadEntry.name, and its suffix is "zip".
  const std::string name = std::string(80, 'L') + ".zip";
  WriteHostFile(D("UP/" + name), "x");
  Collect("SF", {"L*.ZIP"});
  EXPECT_EQ(Collected(), (std::vector<std::string>{name + "|zip"}));
}

}  // namespace
}  // namespace zelm
