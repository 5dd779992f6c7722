/*
 * Tests InsertBanner on a real directory tree through the PipelineTest fixture. A recording
 * runner's answer callback plays the stamping program, replacing the work-directory copy by a
 * rename, as zip does. This lets tests check that the upload stays whole while it is stamped, and
 * what is left in GOOD and WORK afterwards. Faulty file systems make renames or directory changes
 * fail. A swapped screen shows how tool output reaches the execution window.
 */
#include "tester/banner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/faulty_filesystem.h"
#include "platform/testing/memory_display.h"
#include "tester/display.h"
#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

class BannerTest : public PipelineTest {
 protected:
  // The upload as if it had been accepted into C:\GOOD.
  void Accepted(const std::string& name) {
    AddUpload(name);
    // Host paths are used here, so no DOS call is involved; the file keeps the contents "data"
    // that later reads expect.
    std::rename(C("UP/" + name).c_str(), C("GOOD/" + name).c_str());
  }
};

// zip and arj replace the archive they stamp with a new file.
uint16_t StampAsZipDoes(const std::string& host_path) {
  // Writes a new file beside the target and renames it over the target. The result is 0 on success
  // and 1 if the rename failed, in the form of a program's result word.
  const std::string fresh = host_path + ".new";
  WriteHostFile(fresh, "stamped");
  return std::rename(fresh.c_str(), host_path.c_str()) == 0 ? 0 : 1;
}

TEST_F(BannerTest, ZipStampsASecondNameThatReplacesTheUploadAfterwards) {
  Accepted("GAME.ZIP");
  bool upload_there_while_stamped = false;
  runner_.answer = [&](const RecordedCall&) -> uint16_t {
    // Checked inside the call: while the program runs, GOOD\GAME.ZIP must still hold its original
    // bytes.
    upload_there_while_stamped = ReadHostFile(C("GOOD/GAME.ZIP")) == "data";
    // ZLM00001.ZIP is the first second name claimed in WORK.
    return StampAsZipDoes(C("WORK/ZLM00001.ZIP"));
  };
  InsertBanner(*tester_);
  // Each recorded call reads program|text|directory: here the command interpreter, the line with
  // its input redirect, and C:\WORK.
  EXPECT_EQ(Calls(),
            std::vector<std::string>{
                "(command)| pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT|C:\\WORK"});
  // The argument text with its leading space, then an empty line from the two line ends.
  EXPECT_EQ(
      Lines("ExecutionWindow"),
      (std::vector<std::string>{" pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT", ""}));
  EXPECT_TRUE(upload_there_while_stamped);
  EXPECT_EQ(ReadHostFile(C("GOOD/GAME.ZIP")), "stamped");
  EXPECT_EQ(ListHostDirectory(C("GOOD")), std::vector<std::string>{"GAME.ZIP"});
  // The copy was renamed away, so the erase that follows finds nothing.
  EXPECT_EQ(ListHostDirectory(C("WORK")), std::vector<std::string>{});
  EXPECT_EQ(Place(), "C:\\");
}

// Without pkzip (or the ARJ program) along PATH the stamping cannot start:
// the upload stays as it was, and the log says the banner was skipped.
TEST_F(BannerTest, AProgramThatCannotStartIsLogged) {
  Accepted("GAME.ZIP");
  Accepted("GAME.ARJ");
  // Every call reports kProgramNotStarted, which InsertBanner logs with the program's name and the
  // caller's name.
  runner_.answer = [](const RecordedCall&) -> uint16_t { return kProgramNotStarted; };
  state().CurrentUpload = 0;
  InsertBanner(*tester_);
  state().CurrentUpload = 1;
  InsertBanner(*tester_);
  EXPECT_EQ(ReadHostFile(C("GOOD/GAME.ZIP")), "data");
  EXPECT_EQ(ReadHostFile(C("GOOD/GAME.ARJ")), "data");
  // The ARJ line names the program that the configuration's ARJ slot gives, here arj.
  EXPECT_EQ(Log(),
            kStamp + "GAME.ZIP: banner skipped, pkzip could not be started < JOHN SMITH" +
                kCrLf + kStamp +
                "GAME.ARJ: banner skipped, arj could not be started < JOHN SMITH" +
                kCrLf);
}

// The stamped copy cannot take the upload's place: the upload stays as it
// was, and no copy is left anywhere.
TEST_F(BannerTest, CopyThatCannotBeRenamedIsErased) {
  Accepted("GAME.ZIP");
  FaultyFileSystem faulty(*fs_);
  // With renames failing, the copy cannot take the upload's place; afterwards no copy may remain
  // in either directory.
  faulty.Fail(FaultyFileSystem::Operation::kRename, kDosAccessDenied);
  // A second Tester on the same state, with only the file system swapped.
  Tester faulty_tester{state(), TesterServices{faulty, *screen_, console_, *caller_,
                                               runner_, clock_, *fileutil_, *entries_}};
  runner_.answer = [&](const RecordedCall&) -> uint16_t {
    return StampAsZipDoes(C("WORK/ZLM00001.ZIP"));
  };
  InsertBanner(faulty_tester);
  EXPECT_EQ(ReadHostFile(C("GOOD/GAME.ZIP")), "data");
  EXPECT_EQ(ListHostDirectory(C("GOOD")), std::vector<std::string>{"GAME.ZIP"});
  EXPECT_EQ(ListHostDirectory(C("WORK")), std::vector<std::string>{});
}

// The stamping program finds the copy in the current directory: when the
// work directory cannot be entered it does not run at all.
class BannerWorkDirectoryNotEnteredTest
    : public BannerTest,
      public ::testing::WithParamInterface<FaultyFileSystem::Operation> {};

TEST_P(BannerWorkDirectoryNotEnteredTest, NothingIsStampedAndNoCopyStays) {
  Accepted("GAME.ZIP");
  FaultyFileSystem faulty(*fs_);
  // The change to where the upload lies works; the one into WORK fails.
  faulty.Fail(GetParam(), kDosPathNotFound, 1, 1);
  Tester faulty_tester{state(), TesterServices{faulty, *screen_, console_, *caller_,
                                               runner_, clock_, *fileutil_, *entries_}};
  InsertBanner(faulty_tester);
  // No runner call: the step gives up before a program could stamp some other archive.
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ReadHostFile(C("GOOD/GAME.ZIP")), "data");
  EXPECT_EQ(ListHostDirectory(C("GOOD")), std::vector<std::string>{"GAME.ZIP"});
  EXPECT_EQ(ListHostDirectory(C("WORK")), std::vector<std::string>{});
}

// Runs once with a failing drive selection and once with a failing directory change.
INSTANTIATE_TEST_SUITE_P(
    DriveOrDirectory, BannerWorkDirectoryNotEnteredTest,
    ::testing::Values(FaultyFileSystem::Operation::kSelectDrive,
                      FaultyFileSystem::Operation::kChangeDirectory));

TEST_F(BannerTest, ArjGetsTheSwitchGluedToTheBannerAndAFailureLeavesTheUploadAsItWas) {
  // The program that FirstSlotProgram picks for ARJ, as the expected call and window line show.
  state().config.ArchiverProgram[2] = "C:\\TOOLS\\ARCHIVERS\\ARJ";
  Accepted("GAME.ARJ");
  runner_.answer = [&](const RecordedCall&) -> uint16_t {
    // The copy is replaced, yet the result is 7, so PutInPlace does not run and GOOD keeps the
    // original.
    StampAsZipDoes(C("WORK/ZLM00001.ARJ"));
    return 7;
  };
  InsertBanner(*tester_);
  // -z is glued to the banner path, and the copy's name follows after two spaces, as ArgumentText
  // builds it.
  EXPECT_EQ(
      Calls(),
      std::vector<std::string>{
          "C:\\TOOLS\\ARCHIVERS\\ARJ|  c -zC:\\BBS\\BANNER.TXT  ZLM00001.ARJ|C:\\WORK"});
  EXPECT_EQ(Lines("ExecutionWindow"),
            (std::vector<std::string>{
                "C:\\TOOLS\\ARCHIVERS\\ARJ  c -zC:\\BBS\\BANNER.TXT  ZLM00001.ARJ", ""}));
  EXPECT_EQ(state().LastResult, 7);  // kept, not judged
  EXPECT_EQ(ReadHostFile(C("GOOD/GAME.ARJ")), "data");
  EXPECT_EQ(ListHostDirectory(C("GOOD")), std::vector<std::string>{"GAME.ARJ"});
}

TEST_F(BannerTest, SecondNameSkipsNamesAlreadyTaken) {
  // Another file already holds the first second name, so the copy must take ZLM00002.ZIP and leave
  // that file untouched.
  WriteHostFile(C("WORK/ZLM00001.ZIP"), "someone else's");
  Accepted("GAME.ZIP");
  runner_.answer = [&](const RecordedCall&) -> uint16_t {
    return StampAsZipDoes(C("WORK/ZLM00002.ZIP"));
  };
  InsertBanner(*tester_);
  ASSERT_EQ(runner_.calls().size(), 1u);
  EXPECT_NE(runner_.calls()[0].text.find("ZLM00002.ZIP"), std::string::npos);
  EXPECT_EQ(ReadHostFile(C("WORK/ZLM00001.ZIP")), "someone else's");
  EXPECT_EQ(ReadHostFile(C("GOOD/GAME.ZIP")), "stamped");
}

TEST_F(BannerTest, NoBannerForOtherKindsOrWithoutAZipSlot) {
  // Three cases, none of which runs a program: an LZH, an EXE, and a ZIP when no slot carries the
  // ZIP suffix.
  Accepted("GAME.LZH");
  InsertBanner(*tester_);
  state().UploadList[0] = UploadEntry{"TOOL.EXE", "EXE", {}};
  InsertBanner(*tester_);
  state().config.ArchiverSuffix = {"LZH", "ARJ", "ARC", ""};
  state().UploadList[0] = UploadEntry{"GAME.ZIP", "ZIP", {}};
  InsertBanner(*tester_);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Lines("ExecutionWindow"), std::vector<std::string>{});
  EXPECT_EQ(Place(), "C:\\");
}

TEST_F(BannerTest, MissingBannerFileChangesNothing) {
  Accepted("GAME.ZIP");
  // No file named NONE exists in C:\BAD, so IsPlainFile fails and InsertBanner returns before
  // ReturnToStart; the place stays at C:\BAD.
  state().config.BannerFile = "NONE";
  ASSERT_EQ(fs_->ChangeDirectory("C:\\BAD"), kDosOk);
  InsertBanner(*tester_);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Place(), "C:\\BAD");
}

TEST_F(BannerTest, AFileNamedNoneStillStopsTheStep) {
  // A file NONE does exist in C:\, so the file check passes. The name NONE alone keeps the program
  // from running, and ReturnToStart still runs.
  WriteHostFile(C("NONE"), "x");
  Accepted("GAME.ZIP");
  state().config.BannerFile = "NONE";
  InsertBanner(*tester_);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Place(), "C:\\");
}

TEST_F(BannerTest, LongNameIsStampedThroughItsShortSecondName) {
  // A 124-character name: the program sees only the short second name, and the upload keeps its
  // long name in GOOD.
  const std::string name = std::string(120, 'A') + ".ZIP";
  Accepted(name);
  InsertBanner(*tester_);
  ASSERT_EQ(runner_.calls().size(), 1u);
  EXPECT_EQ(runner_.calls()[0].text, " pkzip ZLM00001.ZIP -z <C:\\BBS\\BANNER.TXT");
  EXPECT_TRUE(HostExists(C("GOOD/" + name)));
}

// What the comment tools print (the archive's old comment, which an
// uploader wrote) arrives through the runner's sink, never raw.
class BannerOutputTest : public BannerTest {
 protected:
  // Rebuilds the tester around a new Screen on `display`, keeping the state, and reopens the
  // tester windows so that ExecutionWindow exists on that screen.
  void UseScreen(Display* display) {
    TesterState kept = state();
    tester_.reset();
    screen_ = std::make_unique<Screen>(display, screen_log_, "");
    UseFileSystem(*fs_);
    state() = kept;
    OpenTesterWindows(*tester_);
    runner_.output = [](const RecordedCall&) {
      using namespace std::string_literals;
      // Terminal control sequences, a BEL, a CR LF and a NUL inside what the tool prints.
      return "Old comment: \x1B]0;owned\x07\x1B[2J\r\nsecond\0line\n"s;
    };
  }
  void StampBoth() {
    // A ZIP and then an ARJ, each as the only upload, so each one makes a single tool call.
    for (const char* name : {"GAME.ZIP", "GAME.ARJ"}) {
      state().UploadList.clear();
      Accepted(name);
      state().CurrentUpload = 0;
      InsertBanner(*tester_);
    }
  }
};

TEST_F(BannerOutputTest, ShownAsGlyphsWhenTheScreenIsDrawn) {
  MemoryDisplay display;
  UseScreen(&display);
  StampBoth();
  ASSERT_EQ(runner_.sinks().size(), 2u);
  EXPECT_NE(runner_.sinks()[0], nullptr);
  EXPECT_NE(runner_.sinks()[1], nullptr);
  // ESC and BEL appear as their CP437 glyphs, and the NUL in "second\0line" shows as a space.
  const std::string first = Cp437ToUtf8("Old comment: \x1B]0;owned\x07\x1B[2J");
  const std::string second = Cp437ToUtf8("second line");
  const std::vector<std::string> lines = Lines("ExecutionWindow");
  // Twice: once from each tool.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), first), 2)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), second), 2);
  // No escape byte is left for a terminal to act on.
  for (const std::string& line : lines) EXPECT_EQ(line.find('\x1B'), std::string::npos);
  // The sink is only set around the tools.
  runner_.ClearCalls();
  // A call made outside InsertBanner gets no sink.
  tester_->services.runner.Run(ProgramCallFor("OTHER", ""));
  EXPECT_EQ(runner_.sinks().back(), nullptr);
}

TEST_F(BannerOutputTest, SwallowedWhenNothingIsDrawn) {
  // With no display, the sinks are still set, but no comment text reaches the window's lines.
  UseScreen(nullptr);
  StampBoth();
  ASSERT_EQ(runner_.sinks().size(), 2u);
  EXPECT_NE(runner_.sinks()[0], nullptr);
  EXPECT_NE(runner_.sinks()[1], nullptr);
  for (const std::string& line : Lines("ExecutionWindow")) {
    EXPECT_EQ(line.find("comment"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace zelm
