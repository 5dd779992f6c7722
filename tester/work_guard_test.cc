#include "tester/work_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

struct GuardCase {
  std::string work_path;
  std::string config_dir;
  std::string start_dir;
  std::string reason;  // empty when the work directory is accepted
};

std::ostream& operator<<(std::ostream& out, const GuardCase& c) {
  return out << c.work_path << " (configuration " << c.config_dir << ")";
}

class WorkGuardTest : public PipelineTest,
                      public ::testing::WithParamInterface<GuardCase> {
 protected:
  // Drive and directory as the run derives them from the path.
  void SetWorkPath(const std::string& path) {
    state().config.WorkPath = path;
    const char letter = static_cast<char>(path.empty() ? 'C' : path[0] | 0x20);
    state().WorkDrive = letter - 'a' + 1;
    const size_t backslash = path.find('\\');
    state().WorkDir = backslash == std::string::npos ? "" : path.substr(backslash);
  }
};

TEST_P(WorkGuardTest, RefusesAWorkDirectoryThatHoldsWhatMustStay) {
  const GuardCase& c = GetParam();
  MakeHostDirectory(C("ALL"));
  MakeHostDirectory(C("ALL/BAD"));
  SetWorkPath(c.work_path);
  state().ConfigDir = c.config_dir;
  state().StartDir = c.start_dir;
  if (c.work_path == "C:\\ALL") state().config.BadPath = "C:\\ALL\\BAD";
  ASSERT_EQ(fs_->ChangeDirectory("D:\\"), kDosOk);
  ASSERT_EQ(fs_->ChangeDirectory("C:\\UP"), kDosOk);

  const bool accepted = CheckWorkDirectory(*tester_);
  EXPECT_EQ(accepted, c.reason.empty());
  // The run goes on where it was, on every drive.
  EXPECT_EQ(Place(), "C:\\UP");
  std::string d_dir;
  fs_->GetCurrentDirectory(4, &d_dir);
  EXPECT_EQ(d_dir, "\\");
  if (accepted) {
    EXPECT_FALSE(HostExists(C("BBS/zelmor.log")));
    return;
  }
  EXPECT_EQ(
      Lines("ExecutionWindow"),
      (std::vector<std::string>{"Work directory refused : " + c.work_path,
                                "  " + c.reason + "; no upload tested, none moved"}));
  EXPECT_EQ(Log(), kStamp + "WORK DIRECTORY REFUSED : " + c.work_path + " (" + c.reason +
                       "); no upload tested" + kCrLf);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WorkGuardTest,
    ::testing::Values(
        GuardCase{"C:\\WORK", "C:\\BBS", "\\", ""},
        GuardCase{"C:\\UP", "C:\\BBS", "\\", "it is or holds the download directory"},
        GuardCase{"c:\\up", "C:\\BBS", "\\", "it is or holds the download directory"},
        GuardCase{"C:\\GOOD", "C:\\BBS", "\\", "it is or holds the good directory"},
        GuardCase{"C:\\ALL", "C:\\BBS", "\\", "it is or holds the bad directory"},
        GuardCase{"C:\\BBS", "C:\\BBS\\", "\\",
                  "it is or holds the configuration directory"},
        GuardCase{"C:\\BBS", "BBS", "\\", "it is or holds the configuration directory"},
        GuardCase{"C:\\WORK", "", "\\WORK", "it is or holds the configuration directory"},
        GuardCase{"C:\\", "C:\\BBS", "\\", "it is the root of a drive"},
        GuardCase{"D:\\", "C:\\BBS", "\\", "it is the root of a drive"},
        GuardCase{"C:\\WORK\\..", "C:\\BBS", "\\", "it is the root of a drive"},
        GuardCase{"C:\\NOWHERE", "C:\\BBS", "\\", "it cannot be entered"},
        GuardCase{"C:WORK", "C:\\BBS", "\\", "it cannot be entered"},
        GuardCase{"Q:\\WORK", "C:\\BBS", "\\", "it cannot be entered"}));

}  // namespace
}  // namespace zelm
