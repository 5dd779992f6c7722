#include "tester/banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST_F(BannerTest, CommandTooLongForTheRunnerIsSkippedAndSaysSo) {
  const std::string name = std::string(100, 'A') + ".ZIP";
  Accepted(name);
  InsertBanner(*tester_);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Lines("ExecutionWindow"),
            std::vector<std::string>{"Banner skipped, command too long : " + name});
  EXPECT_EQ(Log(), kStamp + "BANNER SKIPPED, command too long : " + name + kCrLf);
  EXPECT_EQ(Place(), "C:\\");
}

TEST_F(BannerTest, LongestCommandTheRunnerTakesStillRuns) {
  // " pkzip " + name + " -z <C:\BBS\BANNER.TXT" is 124 characters.
  const std::string name = std::string(124 - 7 - 22 - 4, 'B') + ".ZIP";
  Accepted(name);
  InsertBanner(*tester_);
  ASSERT_EQ(runner_.calls().size(), 1u);
  EXPECT_EQ(runner_.calls()[0].text.size(), kLongestCommandText);
}

}  // namespace
}  // namespace zelm
