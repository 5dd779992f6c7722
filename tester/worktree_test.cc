/*
 * Exercises the work-tree walk, the clearing and the purge on a real host tree seen through the
 * DOS-level file system, with the scanner replaced by a recording runner that notes the current
 * place at each start. FaultyFileSystem wrappers let chosen calls succeed a given number of times
 * before failing, and a second Tester built over them runs the walk. Each case then checks what
 * was scanned and erased, the ScannerFailed flag, and the return to C:\\BBS, the start directory
 * every test sets.
 */
#include "tester/worktree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/testing/faulty_filesystem.h"
#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

class WorkTreeTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    if (HasFatalFailure()) return;
    state().StartDir = "\\BBS";
    // Each scanner start records the current drive and directory, which is what ScannedIn returns.
    runner_.snapshot = [this] { return Place(); };
  }

  // A.TXT, SUB\B.TXT, SUB\DEEP\C.TXT
  void ThreeLevels() {
    WriteHostFile(C("WORK/A.TXT"), "a");
    MakeHostDirectory(C("WORK/SUB"));
    WriteHostFile(C("WORK/SUB/B.TXT"), "b");
    MakeHostDirectory(C("WORK/SUB/DEEP"));
    WriteHostFile(C("WORK/SUB/DEEP/C.TXT"), "c");
  }

  bool WorkIsEmpty() {
    std::vector<std::string> names;
    SearchEntry entry;
    // The search includes hidden and system names, so anything DOS can see apart from the dot
    // entries counts as left behind.
    DosError error = fs_->FindFirst("C:\\WORK\\*.*",
                                    kAttrDirectory | kAttrHidden | kAttrSystem, &entry);
    for (; error == kDosOk; error = fs_->FindNext(&entry)) {
      if (entry.name != "." && entry.name != "..") return false;
    }
    return true;
  }

  std::vector<std::string> ScannedIn() {
    std::vector<std::string> places;
    for (const RecordedCall& call : runner_.calls()) places.push_back(call.snapshot);
    return places;
  }
};

TEST_F(WorkTreeTest, ScansEachDirectoryWithItCurrentThenEmptiesTheTree) {
  ThreeLevels();
  ScanWorkTree(*tester_, "clamscan", " --no-summary");
  // Top down, in the order the walk enters the directories, each one current while it is scanned.
  EXPECT_EQ(ScannedIn(), (std::vector<std::string>{"C:\\WORK", "C:\\WORK\\SUB",
                                                   "C:\\WORK\\SUB\\DEEP"}));
  // The argument text reaches the scanner unchanged, leading space included.
  for (const RecordedCall& call : runner_.calls()) EXPECT_EQ(call.text, " --no-summary");
  EXPECT_FALSE(state().ScannerFailed);
  EXPECT_TRUE(WorkIsEmpty());
  EXPECT_TRUE(HostExists(C("WORK")));
  EXPECT_EQ(Place(), "C:\\BBS");
}

TEST_F(WorkTreeTest, OneObjectingRunFailsTheScanAndTheTreeIsEmptiedAllTheSame) {
  for (uint16_t objection : {uint16_t{1}, kProgramNotStarted}) {
    ThreeLevels();
    runner_.ClearCalls();
    results_["clamscan"] = {0, objection, 0};
    ScanWorkTree(*tester_, "clamscan", "");
    EXPECT_TRUE(state().ScannerFailed) << objection;
    // The objection stops nothing: all three directories are still scanned and every file is
    // erased.
    EXPECT_EQ(runner_.calls().size(), 3u);
    EXPECT_TRUE(WorkIsEmpty());
  }
  results_["clamscan"] = {0};
  ScanWorkTree(*tester_, "clamscan", "");
  EXPECT_FALSE(state().ScannerFailed);  // cleared at the start of each walk
}

TEST_F(WorkTreeTest, ReadOnlyFileSurvivesWalkAndClearingButNotThePurge) {
  WriteHostFile(C("WORK/RO.TXT"), "r");
  // Read-only, so the DOS erase in the walk and in the clearing leaves it, while the host-level
  // purge removes it.
  ASSERT_EQ(chmod(C("WORK/RO.TXT").c_str(), 0444), 0);
  ScanWorkTree(*tester_, "clamscan", "");
  ClearWorkDirectory(*tester_);
  EXPECT_TRUE(HostExists(C("WORK/RO.TXT")));
  EXPECT_TRUE(PurgeWorkDirectory(*tester_));
  EXPECT_FALSE(HostExists(C("WORK/RO.TXT")));
}

TEST_F(WorkTreeTest, HiddenFileStaysWithItsDirectory) {
  RequireUserXattrs();
  ThreeLevels();
  WriteHostFile(C("WORK/SUB/H.TXT"), "h");
  // Marked hidden, the file is never returned by the walk's look-up and stays; SUB, not empty,
  // then stays too, while DEEP goes.
  ASSERT_TRUE(SetDosAttrib(C("WORK/SUB/H.TXT"), "0x22"));
  ScanWorkTree(*tester_, "clamscan", "");
  EXPECT_TRUE(HostExists(C("WORK/SUB/H.TXT")));
  EXPECT_FALSE(HostExists(C("WORK/SUB/B.TXT")));
  EXPECT_FALSE(HostExists(C("WORK/SUB/DEEP")));
  EXPECT_FALSE(HostExists(C("WORK/A.TXT")));
}

TEST_F(WorkTreeTest, DotFilesAreNotHiddenAndGo) {
  WriteHostFile(C("WORK/.profile"), "x");
  MakeHostDirectory(C("WORK/.git"));
  WriteHostFile(C("WORK/.git/config"), "x");
  ScanWorkTree(*tester_, "clamscan", "");
  EXPECT_TRUE(WorkIsEmpty());
  // Dot names are plain on the host: .git is entered and scanned, giving two starts, and both
  // names are erased.
  EXPECT_EQ(runner_.calls().size(), 2u);
}

TEST_F(WorkTreeTest, ClearingAfterAFailedArchiveLeavesSubdirectories) {
  ThreeLevels();
  // Only the plain files at the top go; SUB and DEEP wait for the purge.
  ClearWorkDirectory(*tester_);
  EXPECT_FALSE(HostExists(C("WORK/A.TXT")));
  EXPECT_TRUE(HostExists(C("WORK/SUB/DEEP/C.TXT")));
  EXPECT_EQ(Place(), "C:\\BBS");
  EXPECT_TRUE(PurgeWorkDirectory(*tester_));
  EXPECT_TRUE(WorkIsEmpty());
}

TEST_F(WorkTreeTest, LinksAreErasedNeverFollowed) {
  MakeHostDirectory(C("OUTSIDE"));
  WriteHostFile(C("OUTSIDE/KEEP.TXT"), "keep");
  ASSERT_EQ(symlink(C("OUTSIDE").c_str(), C("WORK/LINK").c_str()), 0);
  ASSERT_EQ(symlink(C("OUTSIDE/KEEP.TXT").c_str(), C("WORK/FILE").c_str()), 0);
  ScanWorkTree(*tester_, "clamscan", "");
  // The directory link is not walked into, and erasing both links leaves their targets as they
  // were.
  EXPECT_EQ(ScannedIn(), std::vector<std::string>{"C:\\WORK"});
  EXPECT_TRUE(WorkIsEmpty());
  EXPECT_EQ(ReadHostFile(C("OUTSIDE/KEEP.TXT")), "keep");
}

TEST_F(WorkTreeTest, NamesThatLookLikeDrivesStayNamesInTheWorkTree) {
  WriteHostFile(D("VICTIM.TXT"), "victim");
  MakeHostDirectory(D("VICTIMS"));
  WriteHostFile(D("VICTIMS/V.TXT"), "victim");
  // Host names with a colon are taken relative to the current directory, so they never reach drive
  // D:.
  MakeHostDirectory(C("WORK/D:"));
  WriteHostFile(C("WORK/D:/INNER.TXT"), "x");
  WriteHostFile(C("WORK/D:VICTIM.TXT"), "x");
  ScanWorkTree(*tester_, "clamscan", "");
  ClearWorkDirectory(*tester_);
  EXPECT_EQ(ScannedIn(), (std::vector<std::string>{"C:\\WORK", "C:\\WORK\\D:"}));
  EXPECT_TRUE(WorkIsEmpty());
  EXPECT_TRUE(HostExists(D("VICTIM.TXT")));
  EXPECT_TRUE(HostExists(D("VICTIMS/V.TXT")));
}

TEST_F(WorkTreeTest, FailedLookUpFailsTheScanAndTheWalkGoesOn) {
  ThreeLevels();
  MakeHostDirectory(C("WORK/ZZZ"));
  WriteHostFile(C("WORK/ZZZ/D.TXT"), "d");
  FaultyFileSystem faulty(*fs_);
  // The look-up in the work directory itself works; the next one, in the
  // first subdirectory visited, fails as an unreadable directory would.
  faulty.Fail(FaultyFileSystem::Operation::kFindFirst, kDosAccessDenied, 1);
  // The fixture's other services are reused, so only the file-system calls behave differently.
  Tester t{state(), TesterServices{faulty, *screen_, console_, *caller_, runner_, clock_,
                                   *fileutil_, *entries_}};
  ScanWorkTree(t, "clamscan", "");
  EXPECT_TRUE(t.state.ScannerFailed);
  EXPECT_FALSE(HostExists(C("WORK/A.TXT")));
  // The scanner runs before a directory's look-up, so the directory whose look-up fails is still
  // scanned; only what lies below it goes unvisited.
  EXPECT_EQ(ScannedIn().size(), 3u);  // WORK and both subdirectories
  EXPECT_EQ(Place(), "C:\\BBS");
}

TEST_F(WorkTreeTest, DirectoryThatCannotBeEnteredFailsTheScan) {
  ThreeLevels();
  FaultyFileSystem faulty(*fs_);
  // Entering the work directory and then its copy from the parent works;
  // entering SUB fails, as for a directory without search permission.
  faulty.Fail(FaultyFileSystem::Operation::kChangeDirectory, kDosAccessDenied, 3);
  Tester t{state(), TesterServices{faulty, *screen_, console_, *caller_, runner_, clock_,
                                   *fileutil_, *entries_}};
  ScanWorkTree(t, "clamscan", "");
  faulty.Heal(FaultyFileSystem::Operation::kChangeDirectory);
  EXPECT_TRUE(t.state.ScannerFailed);
  // Entering SUB fails, so the walk never reaches DEEP, and its file stays for the purge.
  EXPECT_EQ(ScannedIn(), std::vector<std::string>{"C:\\WORK"});
  EXPECT_TRUE(HostExists(C("WORK/SUB/DEEP/C.TXT")));
}

TEST_F(WorkTreeTest, FailedStepOutOfTheWorkDirectoryScansAndErasesNothing) {
  ThreeLevels();
  // Still inside, the walk would take this namesake for the work directory.
  MakeHostDirectory(C("WORK/WORK"));
  WriteHostFile(C("WORK/WORK/E.TXT"), "e");
  FaultyFileSystem faulty(*fs_);
  // Entering the work directory works; the step up to its parent fails.
  faulty.Fail(FaultyFileSystem::Operation::kChangeDirectory, kDosAccessDenied, 1, 1);
  Tester t{state(), TesterServices{faulty, *screen_, console_, *caller_, runner_, clock_,
                                   *fileutil_, *entries_}};
  ScanWorkTree(t, "clamscan", "");
  EXPECT_TRUE(t.state.ScannerFailed);
  // With the step up refused, the walk stops before any scan or erase, so the namesake WORK\\WORK
  // keeps its file.
  EXPECT_TRUE(ScannedIn().empty());
  EXPECT_TRUE(HostExists(C("WORK/WORK/E.TXT")));
  EXPECT_TRUE(HostExists(C("WORK/A.TXT")));
  EXPECT_EQ(Place(), "C:\\BBS");
}

TEST_F(WorkTreeTest, WalkThatCannotGetBackUpStopsAndFailsTheScan) {
  ThreeLevels();
  FaultyFileSystem faulty(*fs_);
  // WORK, "..", WORK again, SUB and DEEP are entered; both ways back out of
  // DEEP fail, so the walk is stuck there.
  faulty.Fail(FaultyFileSystem::Operation::kChangeDirectory, kDosAccessDenied, 5, 2);
  Tester t{state(), TesterServices{faulty, *screen_, console_, *caller_, runner_, clock_,
                                   *fileutil_, *entries_}};
  ScanWorkTree(t, "clamscan", "");
  EXPECT_TRUE(t.state.ScannerFailed);
  // The two failed ways back, then only the two that lead to the start.
  EXPECT_EQ(faulty.Calls(FaultyFileSystem::Operation::kChangeDirectory), 9);
  EXPECT_EQ(Place(), "C:\\BBS");
}

struct BackslashCase {
  std::string name;
  std::vector<std::string> directories;  // made in this order, below WORK
  std::string file;                      // made below WORK
  bool fails;
  std::vector<std::string> scanned;
};

// A directory whose name holds a backslash can be neither found nor entered,
// so it is never scanned and the upload cannot pass; a file with such a name
// is scanned with its directory.
TEST_F(WorkTreeTest, DirectoryNoDosPathCanSpellFailsTheScan) {
  // WORK is scanned only when it holds a file of its own, so the first and third cases both fail,
  // but only the third scans WORK.
  const BackslashCase cases[] = {
      // Directories that hold no file are not scanned.
      {"directory", {"BACK\\DIR"}, "BACK\\DIR/EICAR.COM", true, {}},
      {"directory further down",
       {"SUB", "SUB/BACK\\DIR"},
       "SUB/B.TXT",
       true,
       {"C:\\WORK\\SUB"}},
      {"empty directory", {"BACK\\DIR"}, "A.TXT", true, {"C:\\WORK"}},
      {"file", {"SUB"}, "SUB/A\\B.TXT", false, {"C:\\WORK\\SUB"}},
  };
  for (const BackslashCase& c : cases) {
    runner_.ClearCalls();
    for (const std::string& directory : c.directories) {
      MakeHostDirectory(C("WORK/" + directory));
    }
    WriteHostFile(C("WORK/" + c.file), "x");
    ScanWorkTree(*tester_, "clamscan", "");
    EXPECT_EQ(state().ScannerFailed, c.fails) << c.name;
    EXPECT_EQ(ScannedIn(), c.scanned) << c.name;
    EXPECT_EQ(Place(), "C:\\BBS") << c.name;
    // The purge must empty WORK before the next case reuses it.
    EXPECT_TRUE(PurgeWorkDirectory(*tester_)) << c.name;
  }
}

TEST_F(WorkTreeTest, LinkNoDosPathCanSpellIsNoUnscannedDirectory) {
  MakeHostDirectory(C("OUTSIDE"));
  ASSERT_EQ(symlink(C("OUTSIDE").c_str(), C("WORK/L\\NK").c_str()), 0);
  ScanWorkTree(*tester_, "clamscan", "");
  EXPECT_FALSE(state().ScannerFailed);
  // A link whose name holds a backslash is not counted as an unsearchable directory, so the scan
  // passes.
  EXPECT_EQ(ScannedIn(), std::vector<std::string>{"C:\\WORK"});
}

TEST_F(WorkTreeTest, FailedQueryForUnsearchableDirectoriesFailsTheScan) {
  ThreeLevels();
  FaultyFileSystem faulty(*fs_);
  // The query works in the work directory and fails in SUB.
  faulty.Fail(FaultyFileSystem::Operation::kHasUnsearchableDirectories, kDosAccessDenied,
              1);
  Tester t{state(), TesterServices{faulty, *screen_, console_, *caller_, runner_, clock_,
                                   *fileutil_, *entries_}};
  ScanWorkTree(t, "clamscan", "");
  EXPECT_TRUE(t.state.ScannerFailed);
  EXPECT_EQ(ScannedIn().size(), 3u);  // the walk goes on
  // One query in each of WORK, SUB and DEEP.
  EXPECT_EQ(faulty.Calls(FaultyFileSystem::Operation::kHasUnsearchableDirectories), 3);
  EXPECT_TRUE(WorkIsEmpty());
}

TEST_F(WorkTreeTest, MissingWorkDirectoryTouchesNothingElse) {
  ASSERT_EQ(rmdir(C("WORK").c_str()), 0);
  WriteHostFile(C("KEEP.TXT"), "keep");
  WriteHostFile(C("BBS/KEEP.TXT"), "keep");
  ASSERT_EQ(fs_->ChangeDirectory("C:\\"), kDosOk);
  ScanWorkTree(*tester_, "clamscan", "");
  EXPECT_TRUE(state().ScannerFailed);
  ClearWorkDirectory(*tester_);
  EXPECT_FALSE(PurgeWorkDirectory(*tester_));
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_TRUE(HostExists(C("KEEP.TXT")));
  EXPECT_TRUE(HostExists(C("BBS/KEEP.TXT")));
  EXPECT_EQ(Place(), "C:\\BBS");
}

TEST_F(WorkTreeTest, WorkDirectoryAtARootIsNeitherWalkedNorCleared) {
  // The walk, the clearing and the purge each refuse a WorkDir of "\\" before touching any file.
  state().WorkDir = "\\";
  state().config.WorkPath = "C:\\";
  WriteHostFile(C("KEEP.TXT"), "keep");
  ScanWorkTree(*tester_, "clamscan", "");
  ClearWorkDirectory(*tester_);
  EXPECT_FALSE(PurgeWorkDirectory(*tester_));
  EXPECT_TRUE(state().ScannerFailed);
  EXPECT_TRUE(HostExists(C("KEEP.TXT")));
  EXPECT_TRUE(HostExists(C("UP")));
}

TEST_F(WorkTreeTest, PurgeEmptiesDirectoriesWithoutPermissions) {
  ThreeLevels();
  // DEEP has no permissions at all and SUB cannot be written, yet the host-level purge still
  // empties both.
  ASSERT_EQ(chmod(C("WORK/SUB/DEEP").c_str(), 0), 0);
  ASSERT_EQ(chmod(C("WORK/SUB").c_str(), 0500), 0);
  EXPECT_TRUE(PurgeWorkDirectory(*tester_));
  EXPECT_TRUE(WorkIsEmpty());
}

// An archive of empty directories would cost a scanner start for each.
TEST_F(WorkTreeTest, DirectoriesHoldingNoFileAreNotScanned) {
  for (int i = 0; i < 50; ++i) MakeHostDirectory(C("WORK/D" + std::to_string(i)));
  MakeHostDirectory(C("WORK/D7/INNER"));
  WriteHostFile(C("WORK/D7/INNER/F.TXT"), "f");
  ScanWorkTree(*tester_, "clamscan", "");
  // The fifty directories without files are passed over, and so are D7 and WORK, which hold only
  // directories.
  EXPECT_EQ(ScannedIn(), std::vector<std::string>{"C:\\WORK\\D7\\INNER"});
  EXPECT_FALSE(state().ScannerFailed);
  EXPECT_TRUE(WorkIsEmpty());
}

}  // namespace
}  // namespace zelm
