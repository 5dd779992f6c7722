/*
 * Tests WatchedRunner over the pipeline fixture's recording runner. A timed-out child is told in
 * ExecutionWindow and in the log, with the current upload and the caller part, and the caller's
 * directory is kept. Children that finish in time leave no trace, and the unconfined-children note
 * is logged once per runner, at its first start.
 */
#include "tester/child_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fake_landlock_probe.h"
#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

class WatchedRunnerTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    if (HasFatalFailure()) return;
    watched_.Attach(tester_.get());
    AddUpload("SPIN.ARJ");
    // The fake times out program calls named arj and any command whose text holds pkzip; every
    // other call runs normally.
    runner_.times_out = [](const RecordedCall& call) {
      return call.name == "arj" || call.text.find("pkzip") != std::string::npos;
    };
  }
  WatchedRunner watched_{runner_};
};

TEST_F(WatchedRunnerTest, ChildOutOfTimeIsToldInTheWindowAndTheLog) {
  MakeHostDirectory(C("WORK/SUB"));
  ASSERT_EQ(fs_->ChangeDirectory("C:\\WORK\\SUB"), kDosOk);
  // Run from C:\WORK\SUB: the log is written with the start drive's place kept aside, and the
  // place is given back afterwards.
  const ProgramResult arj = watched_.Run(ProgramCallFor("arj", " x -y C:\\UP\\SPIN.ARJ"));
  EXPECT_EQ(arj.word, kProgramTimedOut);
  EXPECT_TRUE(arj.timed_out);
  // The step that ran it goes on where it was.
  EXPECT_EQ(Place(), "C:\\WORK\\SUB");
  // Command form: the name told is FirstWord of the text, so the leading blank is skipped and
  // "pkzip" is shown.
  EXPECT_EQ(
      watched_.Run(CommandCallFor(" pkzip C:\\GOOD\\SPIN.ZIP -z <C:\\BBS\\BANNER.TXT"))
          .word,
      kProgramTimedOut);
  EXPECT_EQ(Lines("ExecutionWindow"),
            (std::vector<std::string>{"Out of time, program stopped : arj",
                                      "Out of time, program stopped : pkzip"}));
  // Both lines name SPIN.ARJ, the upload added in SetUp, and end with CallerPart's " <> " form,
  // since no result is told.
  EXPECT_EQ(Log(), kStamp +
                       "OUT OF TIME, program stopped : arj for SPIN.ARJ <> JOHN SMITH" +
                       kCrLf + kStamp +
                       "OUT OF TIME, program stopped : pkzip for SPIN.ARJ <> JOHN SMITH" +
                       kCrLf);
}

TEST_F(WatchedRunnerTest, ChildrenWithinTheirTimeAreNotMentioned) {
  // A nonzero word without a timeout is handed back as it is and is neither shown nor logged.
  results_["unzip"] = {2};
  const ProgramResult unzip = watched_.Run(ProgramCallFor("unzip", " -o C:\\UP\\X.ZIP"));
  EXPECT_EQ(unzip.word, 2);
  EXPECT_FALSE(unzip.timed_out);
  EXPECT_EQ(watched_.Run(CommandCallFor("sort <C:\\X")).word, 0);
  EXPECT_EQ(Lines("ExecutionWindow"), std::vector<std::string>{});
  EXPECT_EQ(Log(), "");
  ASSERT_EQ(runner_.calls().size(), 2u);
  EXPECT_EQ(runner_.calls()[0].text, " -o C:\\UP\\X.ZIP");
}

// A kernel without Landlock (the fake probe), or confinement turned off:
// said once, when the first child starts.
TEST_F(WatchedRunnerTest, UnconfinedChildrenAreLoggedOnceAtTheFirstStart) {
  struct Case {
    ConfineMode mode;
    int abi;
    std::string log;
  };
  const Case cases[] = {
      {ConfineMode::kAuto, 0, "CHILDREN NOT CONFINED : the kernel has no Landlock"},
      {ConfineMode::kOff, 7, "CHILDREN NOT CONFINED : ZELM_CONFINE=off"},
      {ConfineMode::kAuto, 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    FakeLandlockProbe probe(c.abi);
    const ConfinementStatus status = ProbeConfinement(c.mode, probe);
    tester_->services.confinement = &status;
    // A new runner in each case, because unconfined_said_ would keep a runner used before from
    // logging the note again.
    WatchedRunner watched(runner_);
    watched.Attach(tester_.get());
    // The log is removed so that each case sees only its own lines.
    unlink(C("BBS/zelmor.log").c_str());
    EXPECT_EQ(Log(), "");  // nothing before a child starts
    watched.Run(ProgramCallFor("unzip", " -o C:\\UP\\X.ZIP"));
    watched.Run(ProgramCallFor("clamscan", ""));
    // Two runs give at most one line: the note comes once, at the first start. The third case,
    // auto with Landlock present, logs nothing.
    EXPECT_EQ(Log(), c.log.empty() ? "" : kStamp + c.log + kCrLf);
    tester_->services.confinement = nullptr;
  }
}

}  // namespace
}  // namespace zelm
