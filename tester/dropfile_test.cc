#include "tester/dropfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tester/tester_core_test_support.h"

namespace zelm {
namespace {

TEST(DropFileNameTest, ChosenByExactBbsType) {
  struct Case {
    const char* bbs_type;
    const char* name;
  };
  const Case cases[] = {
      {"SF", "door.sys"}, {"TRI", "tribbs.sys"}, {"sf", ""}, {"tri", ""},
      {"", ""},           {"SF ", ""},           {"WC", ""}};
  for (const Case& c : cases) EXPECT_EQ(DropFileName(c.bbs_type), c.name) << c.bbs_type;
}

TEST(CallerNameTest, UpToTheFirstBlankAtMost28) {
  struct Case {
    std::string line;
    std::string name;
  };
  const Case cases[] = {
      {"JOHN SMITH", "JOHN"},
      {"JOHN", "JOHN"},
      {" JOHN SMITH", ""},
      {"", ""},
      {std::string(40, 'X'), std::string(28, 'X')},
      {std::string(28, 'Y') + " Z", std::string(28, 'Y')},
  };
  for (const Case& c : cases) EXPECT_EQ(CallerNameFromLine(c.line), c.name) << c.line;
}

class ReadDropFileTest : public TesterCoreTest {
 protected:
  void SetUp() override {
    TesterCoreTest::SetUp();
    if (HasFatalFailure()) return;
    MakeHostDirectory(C("BBS"));
    state().ConfigDir = "C:\\BBS";
    state().ExecutionWindow = screen_->Open(
        WindowSpec{"ExecutionWindow", 0, 0, 79, 8, 15, 0, 15, 1, FrameStyle::kDouble});
  }
  void Read(const std::string& bbs_type) {
    state().config.BbsType = bbs_type;
    ReadDropFile(*tester_);
    screen_->Close(state().ExecutionWindow);
  }
};

TEST_F(ReadDropFileTest, DoorSysGivesCallerLineAndName) {
  WriteHostFile(C("BBS/door.sys"), "COM1:\r\nJOHN SMITH\r\n19200\r\n");
  Read("SF");
  EXPECT_TRUE(state().UserInfoFound);
  EXPECT_EQ(state().CallerLine, "JOHN SMITH");
  EXPECT_EQ(state().CallerName, "JOHN");
  EXPECT_EQ(Lines("ExecutionWindow"),
            (std::vector<std::string>{"Found User Info File", ""}));
}

TEST_F(ReadDropFileTest, TribbsSysForTri) {
  WriteHostFile(C("BBS/TRIBBS.SYS"), "1\nMARY JONES\n");
  Read("TRI");
  EXPECT_TRUE(state().UserInfoFound);
  EXPECT_EQ(state().CallerName, "MARY");
}

TEST_F(ReadDropFileTest, NotFoundCases) {
  struct Case {
    const char* bbs_type;
    const char* host_file;  // where a door.sys is put
  };
  const Case cases[] = {
      {"sf", "BBS/door.sys"},  // the type is compared with case
      {"", "BBS/door.sys"},    // as after a conversion
      {"SF", "door.sys"},      // in the current directory only, not in ConfigDir
      {"TRI", "BBS/door.sys"},
  };
  for (const Case& c : cases) {
    WriteHostFile(C(c.host_file), "COM1:\nJOHN SMITH\n");
    state().UserInfoFound = false;
    state().ExecutionWindow = screen_->Open(
        WindowSpec{"ExecutionWindow", 0, 0, 79, 8, 15, 0, 15, 1, FrameStyle::kDouble});
    Read(c.bbs_type);
    EXPECT_FALSE(state().UserInfoFound) << c.bbs_type << " " << c.host_file;
    EXPECT_EQ(state().CallerLine, "");
    EXPECT_EQ(state().CallerName, "");
    ASSERT_EQ(unlink(C(c.host_file).c_str()), 0);
  }
  const std::vector<std::string> not_found = {"Not Found User Info File", ""};
  std::vector<std::string> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    expected.insert(expected.end(), not_found.begin(), not_found.end());
  }
  EXPECT_EQ(Lines("ExecutionWindow"), expected);
}

TEST_F(ReadDropFileTest, HiddenDropFileIsNotFound) {
  RequireUserXattrs();
  WriteHostFile(C("BBS/door.sys"), "COM1:\nJOHN SMITH\n");
  ASSERT_TRUE(SetDosAttrib(C("BBS/door.sys"), "0x22"));
  Read("SF");
  EXPECT_FALSE(state().UserInfoFound);
}

TEST_F(ReadDropFileTest, LongFirstLineDoesNotShiftTheSecond) {
  WriteHostFile(C("BBS/door.sys"), std::string(100, 'A') + "\nJOHN SMITH\n");
  Read("SF");
  EXPECT_EQ(state().CallerLine, "JOHN SMITH");
}

TEST_F(ReadDropFileTest, SecondLineIsCutTo61) {
  WriteHostFile(C("BBS/door.sys"), "COM1:\n" + std::string(70, 'B') + "\n");
  Read("SF");
  EXPECT_EQ(state().CallerLine, std::string(61, 'B'));
  EXPECT_EQ(state().CallerName, std::string(28, 'B'));
}

TEST_F(ReadDropFileTest, OneLineFileGivesEmptyNameButIsFound) {
  WriteHostFile(C("BBS/door.sys"), "COM1:\n");
  Read("SF");
  EXPECT_TRUE(state().UserInfoFound);
  EXPECT_EQ(state().CallerLine, "");
  EXPECT_EQ(state().CallerName, "");
}

TEST_F(ReadDropFileTest, WriteProtectedDropFileIsStillRead) {
  WriteHostFile(C("BBS/door.sys"), "COM1:\nJOHN SMITH\n");
  ASSERT_EQ(chmod(C("BBS/door.sys").c_str(), 0444), 0);
  Read("SF");
  EXPECT_TRUE(state().UserInfoFound);
  EXPECT_EQ(state().CallerName, "JOHN");
}

}  // namespace
}  // namespace zelm
