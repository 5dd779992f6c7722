#include "checker/watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/testing/fake_file_watch.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// Uploads as real files in UP (the moves are real), their versions and the
// events scripted in a FakeFileWatch, the check a table of verdicts.
class WatchLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(temp_.Join("UP").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(temp_.Join("BAD").c_str(), 0755), 0);
    settings_.dirs = {temp_.Join("UP")};
    settings_.bad_dir = temp_.Join("BAD");
    settings_.state_path = DefaultStatePath(settings_.bad_dir);
  }

  std::string Upload(const std::string& name, uint64_t inode) {
    const std::string path = temp_.Join("UP/" + name);
    WriteHostFile(path, "bytes of " + name);
    watch_.versions[path] = FileVersion{1, inode, 5};
    return path;
  }

  WatchEvents Events(std::vector<std::string> paths, int64_t taken_at) {
    WatchEvents events;
    events.paths = std::move(paths);
    events.taken_at_ns = taken_at;
    return events;
  }

  int Run() {
    const CheckOneUpload check = [this](const std::string& file) {
      checked_.push_back(file);
      CheckRun run;
      if (!cannot_run_.empty() && cannot_run_.front() == file) {
        cannot_run_.erase(cannot_run_.begin());
        run.error = "cannot make a work directory";
        return run;
      }
      CheckResult result;
      result.file = file;
      const bool infected = file.find("virus") != std::string::npos;
      result.verdict = infected ? UploadVerdict{VerdictKind::kFail, "virus", "EICAR"}
                                : UploadVerdict{VerdictKind::kPass, "", ""};
      run.results.push_back(result);
      return run;
    };
    const WatchOutput output{[this](std::string_view text) { lines_ += text; },
                             [this](std::string_view text) { sentences_ += text; }};
    return WatchUploads(settings_, watch_, files_, check, output);
  }

  TempDir temp_;
  PosixHostFiles files_;
  FakeFileWatch watch_;
  WatchSettings settings_;
  std::vector<std::string> checked_;
  std::vector<std::string> cannot_run_;
  std::string lines_, sentences_;
};

TEST_F(WatchLogicTest, CatchesUpFromTheStampThenChecksEachVersionOnce) {
  watch_.stamp = 777;
  const std::string old_clean = Upload("old.zip", 1);
  const std::string old_virus = Upload("virus old.zip", 2);
  watch_.changed[settings_.dirs[0]] = {{old_clean, old_virus}};
  const std::string fresh = Upload("fresh.zip", 3);
  const int64_t taken = 2'000'000'000'000;
  // The old clean one again (a close without writing), a new one, the state
  // file should it lie there, and one gone before it was looked at.
  watch_.script.push_back(
      Events({old_clean, fresh, settings_.state_path, temp_.Join("UP/gone.zip")}, taken));

  EXPECT_EQ(Run(), kExitAllPassed);
  EXPECT_EQ(watch_.looks, (std::vector<std::optional<int64_t>>{777}));
  EXPECT_EQ(checked_, (std::vector<std::string>{old_clean, old_virus, fresh}));
  EXPECT_FALSE(HostExists(old_virus));
  EXPECT_TRUE(HostExists(temp_.Join("BAD/virus old.zip")));
  EXPECT_TRUE(HostExists(old_clean));
  EXPECT_EQ(lines_, "pass - " + old_clean + "\nfail virus " + old_virus +
                        " (EICAR)\npass - " + fresh + "\n");
  EXPECT_EQ(watch_.stamps_written, (std::vector<int64_t>{watch_.now_ns - kStampMarginNs,
                                                         taken - kStampMarginNs}));
}

TEST_F(WatchLogicTest, WithoutAStampEverythingPresentIsChecked) {
  const std::string present = Upload("present.zip", 1);
  watch_.changed[settings_.dirs[0]] = {{present}};
  EXPECT_EQ(Run(), kExitAllPassed);
  EXPECT_EQ(watch_.looks, (std::vector<std::optional<int64_t>>{std::nullopt}));
  EXPECT_EQ(checked_, std::vector<std::string>{present});
}

// A check that could not run at all (no work directory, say) is tried
// again; the stamp waits for it, so a stop meanwhile loses nothing.
TEST_F(WatchLogicTest, ACheckThatCouldNotRunIsTriedAgainAndHoldsTheStamp) {
  const std::string upload = Upload("later.zip", 1);
  cannot_run_ = {upload};
  watch_.script.push_back(Events({upload}, 3'000'000'000'000));
  watch_.script.push_back(Events({}, 4'000'000'000'000));
  EXPECT_EQ(Run(), kExitAllPassed);
  EXPECT_EQ(checked_, (std::vector<std::string>{upload, upload}));
  EXPECT_EQ(watch_.timeouts, (std::vector<int>{-1, kRetryMs, -1}));
  EXPECT_EQ(watch_.stamps_written,
            (std::vector<int64_t>{watch_.now_ns - kStampMarginNs,
                                  4'000'000'000'000 - kStampMarginNs}));
  EXPECT_NE(sentences_.find("not checked, tried again later"), std::string::npos);
  EXPECT_EQ(lines_, "pass - " + upload + "\n");
}

// Events lost by the kernel: the directories are looked through again from
// the last stamp. A directory that went away is reported and the rest go
// on; a failed wait ends the watch with status 2.
TEST_F(WatchLogicTest, OverflowLooksAgainAndAFailedWaitEndsIt) {
  const std::string missed = Upload("missed.zip", 1);
  WatchEvents overflow = Events({}, 5'000'000'000'000);
  overflow.overflow = true;
  overflow.lost = {"/srv/gone"};
  watch_.script.push_back(overflow);
  WatchEvents failed;
  failed.error = "waiting for files: broken";
  watch_.script.push_back(failed);
  // The first look (at start) finds nothing; the second one finds it.
  watch_.changed[settings_.dirs[0]] = {{}, {missed}};
  EXPECT_EQ(Run(), kExitTrouble);
  EXPECT_EQ(watch_.looks, (std::vector<std::optional<int64_t>>{
                              std::nullopt, watch_.now_ns - kStampMarginNs}));
  EXPECT_EQ(checked_, std::vector<std::string>{missed});
  EXPECT_NE(sentences_.find("no longer watched: /srv/gone"), std::string::npos);
  EXPECT_NE(sentences_.find("broken"), std::string::npos);
}

}  // namespace
}  // namespace zelm
