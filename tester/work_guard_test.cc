/*
 * Checks the work-directory guard through ClaimWorkDirectory in two parameterized suites. The
 * first sets the work path, configuration and start directories over the DOS-level file system and
 * expects each case to be accepted, or refused with its reason, while every drive keeps its
 * current directory. The second installs a FakeWorkDirectoryHost, arranges links, write permission
 * and lock outcomes on it, and checks the host calls in order, the ExecutionWindow and log lines
 * and whether the lock is held, then that destroying the claim releases it.
 */
#include "tester/work_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/fake_work_directory_host.h"
#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

struct GuardCase {
  std::string work_path;
  std::string config_dir;
  std::string start_dir;
  // Compared word for word with the refusal text in both the window and the log.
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
    // WorkDir is everything from the first backslash: "C:\\WORK\\.." gives "\\WORK\\..", while
    // "C:WORK" gives an empty directory, which the guard refuses as one that cannot be entered.
    state().WorkDir = backslash == std::string::npos ? "" : path.substr(backslash);
  }
};

TEST_P(WorkGuardTest, RefusesAWorkDirectoryThatHoldsWhatMustStay) {
  const GuardCase& c = GetParam();
  // C:\\ALL\\BAD exists so that the "C:\\ALL" case is refused for holding the bad directory, not
  // for lacking it.
  MakeHostDirectory(C("ALL"));
  MakeHostDirectory(C("ALL/BAD"));
  SetWorkPath(c.work_path);
  state().ConfigDir = c.config_dir;
  state().StartDir = c.start_dir;
  if (c.work_path == "C:\\ALL") state().config.BadPath = "C:\\ALL\\BAD";
  // Both drives get a current directory before the claim, so the checks after it can show that
  // judging the paths moved neither.
  ASSERT_EQ(fs_->ChangeDirectory("D:\\"), kDosOk);
  ASSERT_EQ(fs_->ChangeDirectory("C:\\UP"), kDosOk);

  const bool accepted = ClaimWorkDirectory(*tester_) != nullptr;
  EXPECT_EQ(accepted, c.reason.empty());
  // The run goes on where it was, on every drive.
  EXPECT_EQ(Place(), "C:\\UP");
  std::string d_dir;
  // Drive 4 is D:, made current at its root above.
  EXPECT_EQ(fs_->GetCurrentDirectory(4, &d_dir), kDosOk);
  EXPECT_EQ(d_dir, "\\");
  if (accepted) {
    // An accepted directory writes nothing to the log, so the log file is never created.
    EXPECT_FALSE(HostExists(C("BBS/zelmor.log")));
    return;
  }
  // A refusal is reported twice, once in two ExecutionWindow lines and once in a stamped log line,
  // each naming the path as configured.
  EXPECT_EQ(
      Lines("ExecutionWindow"),
      (std::vector<std::string>{"Work directory refused : " + c.work_path,
                                "  " + c.reason + "; no upload tested, none moved"}));
  EXPECT_EQ(Log(), kStamp + "WORK DIRECTORY REFUSED : " + c.work_path + " (" + c.reason +
                       "); no upload tested <> JOHN SMITH" + kCrLf);
}

// Lower-case spelling, a trailing backslash, a relative configuration directory and an empty one
// with the start at \\WORK all still match; a root reached through ".." counts as a root.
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

// The host's part: links resolved, the lock between nodes, the permissions.
struct BoardPaths {
  std::string work, up, drive_root, bbs;  // host paths
};

struct HostCase {
  std::string title;
  std::function<void(FakeWorkDirectoryHost&, const BoardPaths&)> arrange;
  std::string reason;               // empty when accepted
  // Stays empty where the path checks alone refuse the directory, before the host is asked
  // anything.
  std::vector<std::string> asked;   // of the host, "W" standing for the work directory
  std::vector<std::string> window;  // ExecutionWindow lines before any refusal
  bool held = false;                // the lock is held afterwards
};

std::ostream& operator<<(std::ostream& out, const HostCase& c) { return out << c.title; }

class WorkHostGuardTest : public PipelineTest,
                          public ::testing::WithParamInterface<HostCase> {};

TEST_P(WorkHostGuardTest, HoldsTheWorkDirectoryOrRefusesIt) {
  const HostCase& c = GetParam();
  // C("") is the host path of C:'s root, the target of the drive-root link case.
  const BoardPaths paths{C("WORK"), C("UP"), C(""), C("BBS")};
  FakeWorkDirectoryHost host;
  c.arrange(host, paths);
  tester_->services.work_host = &host;
  state().ConfigDir = "C:\\BBS";
  ASSERT_EQ(fs_->ChangeDirectory("C:\\UP"), kDosOk);

  std::unique_ptr<WorkDirectoryClaim> claim = ClaimWorkDirectory(*tester_);
  EXPECT_EQ(claim != nullptr, c.reason.empty());
  EXPECT_EQ(Place(), "C:\\UP");
  std::vector<std::string> asked;
  // Only the first occurrence of the work directory's host path in each entry becomes "W", so the
  // expectations hold no host paths.
  for (std::string entry : host.asked) {
    const size_t at = entry.find(paths.work);
    if (at != std::string::npos) entry.replace(at, paths.work.size(), "W");
    asked.push_back(entry);
  }
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(host.locked.empty(), !c.held);
  std::vector<std::string> window = c.window;
  if (!c.reason.empty()) {
    window.push_back("Work directory refused : C:\\WORK");
    window.push_back("  " + c.reason + "; no upload tested, none moved");
    EXPECT_EQ(Log(), kStamp + "WORK DIRECTORY REFUSED : C:\\WORK (" + c.reason +
                         "); no upload tested <> JOHN SMITH" + kCrLf);
  }
  EXPECT_EQ(Lines("ExecutionWindow"), window);
  // Destroying the claim must release any lock it still holds, in every case.
  claim.reset();
  EXPECT_TRUE(host.locked.empty());
}

using Lock = WorkDirectoryHost::Lock;

INSTANTIATE_TEST_SUITE_P(
    Host, WorkHostGuardTest,
    ::testing::Values(HostCase{"sound",
                               [](FakeWorkDirectoryHost&, const BoardPaths&) {},
                               "",
                               {"try W", "private W"},
                               {},
                               true},
                      HostCase{"a link to the download directory",
                               [](FakeWorkDirectoryHost& h, const BoardPaths& p) {
                                 h.links[p.work] = p.up;
                               },
                               "it is or holds the download directory",
                               {},
                               {},
                               false},
                      HostCase{"a link to the drive's root",
                               [](FakeWorkDirectoryHost& h, const BoardPaths& p) {
                                 // The drive's root holds the download directory, so the reason
                                 // names that directory rather than the root.
                                 h.links[p.work] = p.drive_root;
                               },
                               "it is or holds the download directory",
                               {},
                               {},
                               false},
                      HostCase{"the configuration directory a link into it",
                               [](FakeWorkDirectoryHost& h, const BoardPaths& p) {
                                 // The work directory itself is no link here; the configuration
                                 // directory resolves to a place inside it.
                                 h.links[p.bbs] = p.work + "/cfg";
                               },
                               "it is or holds the configuration directory",
                               {},
                               {},
                               false},
                      HostCase{"not writable",
                               [](FakeWorkDirectoryHost& h, const BoardPaths&) {
                                 h.writable = false;
                               },
                               "it cannot be written to",
                               {},
                               {},
                               false},
                      HostCase{"another node's run ends in time",
                               [](FakeWorkDirectoryHost& h, const BoardPaths&) {
                                 // The first try finds the lock busy and the fake frees it during
                                 // the wait, so the run says once that it waits, then goes on to
                                 // make the directory private.
                                 h.first_try = Lock::kBusy;
                               },
                               "",
                               {"try W", "wait W", "private W"},
                               {"Waiting for the work directory ..."},
                               true},
                      HostCase{"another node's run goes on",
                               [](FakeWorkDirectoryHost& h, const BoardPaths&) {
                                 h.first_try = Lock::kBusy;
                                 // The wait ends without the lock, so the refusal follows the
                                 // waiting line and nothing is held.
                                 h.freed_while_waiting = false;
                               },
                               "another run keeps it in use",
                               {"try W", "wait W"},
                               {"Waiting for the work directory ..."},
                               false},
                      HostCase{"no lock to be had",
                               [](FakeWorkDirectoryHost& h, const BoardPaths&) {
                                 h.first_try = Lock::kFailed;
                               },
                               "it cannot be locked",
                               {"try W"},
                               {},
                               false},
                      HostCase{"cannot be made private",
                               [](FakeWorkDirectoryHost& h, const BoardPaths&) {
                                 // The lock was already taken when the mode change failed, so it
                                 // is released before the refusal and nothing stays locked.
                                 h.can_make_private = false;
                               },
                               "it cannot be made private (mode 0700)",
                               {"try W", "private W", "release W"},
                               {},
                               false}));

}  // namespace
}  // namespace zelm
