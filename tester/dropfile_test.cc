/*
 * Tests how a BbsType picks a drop file, how the caller's name is cut from a line, and how
 * ReadDropFile reads drop files placed on a host-backed drive. The fixture creates the BBS
 * directory, points ConfigDir at it and opens an ExecutionWindow. Read sets the type, runs
 * ReadDropFile and closes that window. Cases that run Read more than once reopen the window
 * themselves and usually reset the state first. Files are written with the helpers that mimic
 * Linux BBS packages, in both line-end styles, and removed after each case so the next case starts
 * without them.
 */
#include "tester/dropfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/testing/text_lines.h"
#include "tester/dropfile_test_support.h"
#include "tester/tester_core_test_support.h"

namespace zelm {
namespace {

// The type must match exactly: lower or mixed case, a trailing blank and the empty string all give
// "".
TEST(DropFileNameTest, ChosenByExactBbsType) {
  struct Case {
    const char* bbs_type;
    const char* name;
  };
  const Case cases[] = {{"SF", "door.sys"},
                        {"TRI", "tribbs.sys"},
                        {"DOOR", "door.sys"},
                        {"DR32", "door32.sys"},
                        {"DINF", "dorinfo1.def"},
                        {"sf", ""},
                        {"tri", ""},
                        {"door", ""},
                        {"Dr32", ""},
                        {"", ""},
                        {"SF ", ""},
                        {"WC", ""}};
  for (const Case& c : cases) EXPECT_EQ(DropFileName(c.bbs_type), c.name) << c.bbs_type;
}

// A line that begins with a blank yields an empty name, because the cut is made at the first
// blank.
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
  // If the base SetUp failed fatally, the rest of the setup is skipped. C("BBS") is the host
  // directory behind ConfigDir "C:\\BBS".
  void SetUp() override {
    TesterCoreTest::SetUp();
    if (HasFatalFailure()) return;
    MakeHostDirectory(C("BBS"));
    state().ConfigDir = "C:\\BBS";
    state().ExecutionWindow = screen_->Open(
        WindowSpec{"ExecutionWindow", 0, 0, 79, 8, 15, 0, 15, 1, FrameStyle::kDouble});
  }
  // Closing the window after every read lets a case open a fresh one before the next read. The
  // lines it showed stay collected under its name.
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
  // The file is written as TRIBBS.SYS but the kind names tribbs.sys: the name is looked for
  // without regard to case.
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
  // The last case fails because TRI looks for tribbs.sys, even though door.sys is present in
  // ConfigDir.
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
  // Each of the four failed reads adds the message and one blank line, so 8 lines are expected.
  for (size_t i = 0; i < std::size(cases); ++i) {
    expected.insert(expected.end(), not_found.begin(), not_found.end());
  }
  EXPECT_EQ(Lines("ExecutionWindow"), expected);
}

TEST_F(ReadDropFileTest, PackagesDropFilesGiveTheCallersLine) {
  struct Case {
    const char* bbs_type;
    const char* file;  // as the package spells it in the node directory
    std::vector<std::string> lines;
    std::string caller_line;
    std::string caller_name;
  };
  // The long DINF case joins 40 F's, a blank and 40 L's, 81 characters in all. The line is cut to
  // 61, which keeps 20 L's, and the name is cut to 28 F's.
  const Case cases[] = {
      {"DOOR", "DOOR.SYS", DoorSysLines("JOHN SMITH"), "JOHN SMITH", "JOHN"},
      {"DOOR", "door.sys", DoorSysLines("Mary Ann Jones"), "Mary Ann Jones", "Mary"},
      {"DR32", "DOOR32.SYS", Door32SysLines("John Smith", "Johnny"), "John Smith",
       "John"},
      {"DR32", "door32.sys", Door32SysLines("Jane", "jd"), "Jane", "Jane"},
      {"DINF", "DORINFO1.DEF", DorinfoLines("JOHN", "SMITH"), "JOHN SMITH", "JOHN"},
      {"DINF", "dorinfo1.def", DorinfoLines("Wizard", ""), "Wizard", "Wizard"},
      {"DINF", "DORINFO1.DEF", DorinfoLines(std::string(40, 'F'), std::string(40, 'L')),
       std::string(40, 'F') + " " + std::string(20, 'L'), std::string(28, 'F')},
      // SpitFire's kind keeps reading line 2, which in DOOR.SYS is the baud rate.
      {"SF", "DOOR.SYS", DoorSysLines("JOHN SMITH"), "38400", "38400"},
  };
  // Both line ends are tried, so the caller's line must never carry a trailing CR.
  for (const char* line_end : {"\r\n", "\n"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.bbs_type) + " " + c.file +
                   (line_end[0] == '\r' ? " CR LF" : " LF"));
      WriteHostFile(C("BBS/") + c.file, JoinLines(c.lines, line_end));
      // The whole state is reset, so each case restores ConfigDir itself.
      state() = TesterState{};
      state().ConfigDir = "C:\\BBS";
      state().ExecutionWindow = screen_->Open(
          WindowSpec{"ExecutionWindow", 0, 0, 79, 8, 15, 0, 15, 1, FrameStyle::kDouble});
      Read(c.bbs_type);
      EXPECT_TRUE(state().UserInfoFound);
      EXPECT_EQ(state().CallerLine, c.caller_line);
      EXPECT_EQ(state().CallerName, c.caller_name);
      ASSERT_EQ(unlink((C("BBS/") + c.file).c_str()), 0);
    }
  }
}

TEST_F(ReadDropFileTest, HostPathNamesTheDropFileInANodeDirectory) {
  // The node directory lies on no drive; the package spells the name its
  // own way.
  MakeHostDirectory(temp_.Join("node1"));
  WriteHostFile(temp_.Join("node1/DOOR32.SYS"),
                CrLfLines(Door32SysLines("John Smith", "jd")));
  // A different caller is written in ConfigDir to show that DropFileHostPath takes precedence over
  // it.
  WriteHostFile(C("BBS/door32.sys"), CrLfLines(Door32SysLines("Not Used", "nu")));
  MakeHostDirectory(temp_.Join("node3"));
  ASSERT_EQ(mkfifo(temp_.Join("node3/door32.sys").c_str(), 0600), 0);
  struct Case {
    std::string host_path;
    std::string bbs_type;
    bool found;
    std::string caller_line;
  };
  const Case cases[] = {
      {temp_.Join("node1/DOOR32.SYS"), "DR32", true, "John Smith"},
      {temp_.Join("node1/door32.sys"), "DR32", true, "John Smith"},
      {temp_.Join("node1/Door32.Sys"), "DR32", true, "John Smith"},
      // The kind still decides which line names the caller.
      {temp_.Join("node1/door32.sys"), "SF", true, "5"},
      {temp_.Join("node1/door32.sys"), "sf", false, ""},
      {temp_.Join("node1/door.sys"), "DR32", false, ""},
      {temp_.Join("node1"), "DR32", false, ""},
      {temp_.Join("node1/"), "DR32", false, ""},
      {temp_.Join("node2/door32.sys"), "DR32", false, ""},
      {temp_.Join("node3/door32.sys"), "DR32", false, ""},  // never opened: no hang
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_path + " " + c.bbs_type);
    state() = TesterState{};
    state().ConfigDir = "C:\\BBS";
    state().DropFileHostPath = c.host_path;
    state().ExecutionWindow = screen_->Open(
        WindowSpec{"ExecutionWindow", 0, 0, 79, 8, 15, 0, 15, 1, FrameStyle::kDouble});
    Read(c.bbs_type);
    EXPECT_EQ(state().UserInfoFound, c.found);
    EXPECT_EQ(state().CallerLine, c.caller_line);
  }
}

TEST_F(ReadDropFileTest, HiddenDropFileIsNotFound) {
  // The test is skipped unless user extended attributes are available for the DOS attributes.
  RequireUserXattrs();
  WriteHostFile(C("BBS/door.sys"), "COM1:\nJOHN SMITH\n");
  ASSERT_TRUE(SetDosAttrib(C("BBS/door.sys"), "0x22"));
  // Under ConfigDir the file must pass the plain-file check, and a hidden file is reported not
  // found.
  Read("SF");
  EXPECT_FALSE(state().UserInfoFound);
}

TEST_F(ReadDropFileTest, LongFirstLineDoesNotShiftTheSecond) {
  WriteHostFile(C("BBS/door.sys"), std::string(100, 'A') + "\nJOHN SMITH\n");
  Read("SF");
  EXPECT_EQ(state().CallerLine, "JOHN SMITH");
}

TEST_F(ReadDropFileTest, SecondLineIsCutTo61) {
  // 70 B's are cut to the 61 of kCallerLineSize, and the name is then cut to 28.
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
  // The file is made read-only for everyone. ReadDropFile opens it for reading only, so it is
  // still read.
  ASSERT_EQ(chmod(C("BBS/door.sys").c_str(), 0444), 0);
  Read("SF");
  EXPECT_TRUE(state().UserInfoFound);
  EXPECT_EQ(state().CallerName, "JOHN");
}

}  // namespace
}  // namespace zelm
