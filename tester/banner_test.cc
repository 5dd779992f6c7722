#include "tester/banner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
    std::rename(C("UP/" + name).c_str(), C("GOOD/" + name).c_str());
  }
};

TEST_F(BannerTest, ZipGoesThroughTheCommandRunnerInTheGoodDirectory) {
  Accepted("GAME.ZIP");
  InsertBanner(*tester_);
  EXPECT_EQ(Calls(), std::vector<std::string>{
                         "(command)| pkzip GAME.ZIP -z <C:\\BBS\\BANNER.TXT|C:\\GOOD"});
  EXPECT_EQ(Lines("ExecutionWindow"),
            (std::vector<std::string>{" pkzip GAME.ZIP -z <C:\\BBS\\BANNER.TXT", ""}));
  EXPECT_EQ(Place(), "C:\\");
}

TEST_F(BannerTest, ArjGetsTheSwitchGluedToTheBannerAndTwoBlanksBeforeTheName) {
  state().config.ArchiverProgram[2] = "C:\\TOOLS\\ARCHIVERS\\ARJ";
  Accepted("GAME.ARJ");
  results_["C:\\TOOLS\\ARCHIVERS\\ARJ"] = {7};
  InsertBanner(*tester_);
  EXPECT_EQ(
      Calls(),
      std::vector<std::string>{
          "C:\\TOOLS\\ARCHIVERS\\ARJ|  c -zC:\\BBS\\BANNER.TXT  GAME.ARJ|C:\\GOOD"});
  EXPECT_EQ(Lines("ExecutionWindow"),
            (std::vector<std::string>{
                "C:\\TOOLS\\ARCHIVERS\\ARJ  c -zC:\\BBS\\BANNER.TXT  GAME.ARJ", ""}));
  EXPECT_EQ(state().LastResult, 7);  // kept, not judged
}

TEST_F(BannerTest, NoBannerForOtherKindsOrWithoutAZipSlot) {
  Accepted("GAME.LZH");
  InsertBanner(*tester_);
  state().UploadList[0] = UploadEntry{"TOOL.EXE", "EXE"};
  InsertBanner(*tester_);
  state().config.ArchiverSuffix = {"LZH", "ARJ", "ARC", ""};
  state().UploadList[0] = UploadEntry{"GAME.ZIP", "ZIP"};
  InsertBanner(*tester_);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Lines("ExecutionWindow"), std::vector<std::string>{});
  EXPECT_EQ(Place(), "C:\\");
}

TEST_F(BannerTest, MissingBannerFileChangesNothing) {
  Accepted("GAME.ZIP");
  state().config.BannerFile = "NONE";
  ASSERT_EQ(fs_->ChangeDirectory("C:\\BAD"), kDosOk);
  InsertBanner(*tester_);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Place(), "C:\\BAD");
}

TEST_F(BannerTest, AFileNamedNoneStillStopsTheStep) {
  WriteHostFile(C("NONE"), "x");
  Accepted("GAME.ZIP");
  state().config.BannerFile = "NONE";
  InsertBanner(*tester_);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Place(), "C:\\");
}

TEST_F(BannerTest, LongNamesAreStampedWhole) {
  // No limit of the DOS command tail: a 120-character name goes through.
  const std::string zip_name = std::string(116, 'B') + ".ZIP";
  const std::string arj_name = std::string(116, 'C') + ".ARJ";
  Accepted(zip_name);
  InsertBanner(*tester_);
  state().UploadList.clear();
  Accepted(arj_name);
  state().CurrentUpload = 0;
  InsertBanner(*tester_);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{
                "(command)| pkzip " + zip_name + " -z <C:\\BBS\\BANNER.TXT|C:\\GOOD",
                "arj|  c -zC:\\BBS\\BANNER.TXT  " + arj_name + "|C:\\GOOD"}));
}

// What the comment tools print (the archive's old comment, which an
// uploader wrote) arrives through the runner's sink, never raw.
class BannerOutputTest : public BannerTest {
 protected:
  void UseScreen(Display* display) {
    TesterState kept = state();
    tester_.reset();
    screen_ = std::make_unique<Screen>(display, screen_log_, "");
    UseFileSystem(*fs_);
    state() = kept;
    OpenTesterWindows(*tester_);
    runner_.output = [](const ProgramCall&) {
      using namespace std::string_literals;
      return "Old comment: \x1B]0;owned\x07\x1B[2J\r\nsecond\0line\n"s;
    };
  }
  void StampBoth() {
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
  const std::string first = Cp437ToUtf8("Old comment: \x1B]0;owned\x07\x1B[2J");
  const std::string second = Cp437ToUtf8("second line");
  const std::vector<std::string> lines = Lines("ExecutionWindow");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), first), 2)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), second), 2);
  // No escape byte is left for a terminal to act on.
  for (const std::string& line : lines) EXPECT_EQ(line.find('\x1B'), std::string::npos);
  // The sink is only set around the tools.
  runner_.ClearCalls();
  tester_->services.runner.RunProgram("OTHER", "");
  EXPECT_EQ(runner_.sinks().back(), nullptr);
}

TEST_F(BannerOutputTest, SwallowedWhenNothingIsDrawn) {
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
