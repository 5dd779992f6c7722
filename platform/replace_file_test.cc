/*
 * Runs ReplaceFile against DOS paths on host directories and checks the host side after each call.
 * The target must hold exactly the new bytes or exactly the old ones, and the directory must list
 * no leftover temporary. FaultyFileSystem wraps the real file system and makes one chosen
 * operation return a chosen error, so each failure path in ReplaceFile is reached.
 */
#include "platform/testing/faulty_filesystem.h"
#include "platform/testing/host_drives.h"

namespace zelm {
namespace {

using Op = FaultyFileSystem::Operation;

using ReplaceFileTest = HostDrivesTest;

TEST_F(ReplaceFileTest, ReplacesTheWholeFile) {
  MakeHostDirectory(C("cfg"));
  WriteHostFile(C("cfg/zelmor.cfg"), "old contents, longer than the new\r\n");
  ASSERT_EQ(ReplaceFile(*fs_, "\\CFG\\ZELMOR.CFG", "new\r\n"), kDosOk);
  EXPECT_EQ(ReadHostFile(C("cfg/zelmor.cfg")), "new\r\n");
  // Only the target remains: the temporary was renamed onto it, not left beside it, and the
  // shorter new text left no tail of the old one.
  EXPECT_EQ(HostNames(C("cfg")), (std::vector<std::string>{"zelmor.cfg"}));
}

TEST_F(ReplaceFileTest, CreatesAMissingFile) {
  ASSERT_EQ(ReplaceFile(*fs_, "zelmor.cfg", "x\n"), kDosOk);
  EXPECT_EQ(ReadHostFile(C("zelmor.cfg")), "x\n");
  EXPECT_EQ(HostNames(C("")), (std::vector<std::string>{"zelmor.cfg"}));
  // A path with no separator still splits after "X:", so the temporary is "D:new.cfg.zt0", on the
  // same drive and in the same directory.
  ASSERT_EQ(ReplaceFile(*fs_, "D:new.cfg", "y"), kDosOk);
  EXPECT_EQ(ReadHostFile(D("new.cfg")), "y");
}

TEST_F(ReplaceFileTest, AFailureLeavesTheOldFileAsItWas) {
  struct Case {
    Op operation;
    DosError error;
  };
  // One case per step after the name search. A Create failure returns before anything exists. A
  // Write failure still closes the handle and keeps the write error. A Close or Rename failure
  // reports that error. In the last three cases the temporary is erased, which the name list below
  // checks.
  const Case cases[] = {
      {Op::kCreate, kDosAccessDenied},
      {Op::kWrite, kDosWriteFault},
      {Op::kClose, kDosWriteFault},
      {Op::kRename, kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation));
    WriteHostFile(C("zelmor.cfg"), "old\r\n");
    // A new wrapper for each case, so a fault chosen for one operation does not carry into the
    // next case.
    FaultyFileSystem faulty(*fs_);
    faulty.Fail(c.operation, c.error);
    EXPECT_EQ(ReplaceFile(faulty, "zelmor.cfg", "new\r\n"), c.error);
    EXPECT_EQ(ReadHostFile(C("zelmor.cfg")), "old\r\n");
    EXPECT_EQ(HostNames(C("")), (std::vector<std::string>{"zelmor.cfg"}));
  }
}

TEST_F(ReplaceFileTest, ReadOnlyTargetIsRefusedAndKept) {
  WriteHostFile(C("zelmor.cfg"), "old");
  ASSERT_EQ(chmod(C("zelmor.cfg").c_str(), 0444), 0);
  // Whichever step refuses the read-only target, the call returns access denied and no temporary
  // name is left in the directory.
  EXPECT_EQ(ReplaceFile(*fs_, "zelmor.cfg", "new"), kDosAccessDenied);
  EXPECT_EQ(ReadHostFile(C("zelmor.cfg")), "old");
  EXPECT_EQ(HostNames(C("")), (std::vector<std::string>{"zelmor.cfg"}));
}

TEST_F(ReplaceFileTest, NeverClobbersAFileNamedLikeItsTemporary) {
  WriteHostFile(C("zelmor.cfg"), "old");
  // FreeTemporaryName finds .zt0 in use and moves on to .zt1, which is then renamed onto the
  // target. So .zt0 keeps its bytes and no .zt1 remains.
  WriteHostFile(C("zelmor.cfg.zt0"), "someone's file");
  ASSERT_EQ(ReplaceFile(*fs_, "zelmor.cfg", "new"), kDosOk);
  EXPECT_EQ(ReadHostFile(C("zelmor.cfg")), "new");
  EXPECT_EQ(ReadHostFile(C("zelmor.cfg.zt0")), "someone's file");
  EXPECT_EQ(HostNames(C("")), (std::vector<std::string>{"zelmor.cfg", "zelmor.cfg.zt0"}));
}

TEST(FaultyFileSystemTest, FailsOnlyTheChosenCallsAndCountsThem) {
  // Wraps itself-free: a FaultyFileSystem over a real one, failing the third
  // GetAttributes call onwards until healed.
  TempDir temp;
  std::string saved = HostWorkingDirectory();
  ASSERT_EQ(chdir(temp.path().c_str()), 0);
  DriveTable drives;
  drives.Map(3, temp.path());
  std::string error;
  auto fs = PosixDosFileSystem::Start(drives, &error);
  ASSERT_NE(fs, nullptr) << error;
  WriteHostFile(temp.Join("f"), "");
  FaultyFileSystem faulty(*fs);
  faulty.Fail(Op::kGetAttributes, kDosAccessDenied, 2);
  uint16_t attributes = 0;
  EXPECT_EQ(faulty.GetAttributes("f", &attributes), kDosOk);
  EXPECT_EQ(faulty.GetAttributes("f", &attributes), kDosOk);
  EXPECT_EQ(faulty.GetAttributes("f", &attributes), kDosAccessDenied);
  EXPECT_EQ(faulty.GetAttributes("f", &attributes), kDosAccessDenied);
  faulty.Heal(Op::kGetAttributes);
  EXPECT_EQ(faulty.GetAttributes("f", &attributes), kDosOk);
  // Failed calls are counted as well, so two passing calls, two failing calls and one healed call
  // make 5.
  EXPECT_EQ(faulty.Calls(Op::kGetAttributes), 5);
  EXPECT_EQ(faulty.Calls(Op::kErase), 0);
  EXPECT_EQ(faulty.Erase("f"), kDosOk);
  EXPECT_FALSE(HostExists(temp.Join("f")));
  // The file system is released while the temporary directory is still the working directory; only
  // then is the saved one restored.
  fs.reset();
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

}  // namespace
}  // namespace zelm
