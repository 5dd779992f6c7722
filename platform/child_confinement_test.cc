/*
 * Tests how child programs are confined: how the setting names a mode, when the Landlock probe is
 * asked, how the allowed roots are narrowed around the board's directories, and what a real child
 * can still do. The last group starts a bash script through PosixProgramRunner on a temporary
 * drive C: and compares the lines it appends to result.txt in the work directory. The tests that
 * expect refusals need a kernel Landlock ABI of at least 4 and skip otherwise; the one started
 * with ABI 0 expects nothing refused.
 */
#include "platform/child_confinement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/posix_program_runner.h"
#include "platform/testing/fake_landlock_probe.h"
#include "platform/testing/host_files.h"
#include "platform/testing/tcp_listener.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

TEST(ConfineModeTest, ReadFromTheSetting) {
  EXPECT_EQ(ConfineModeFrom(std::nullopt), ConfineMode::kAuto);
  EXPECT_EQ(ConfineModeFrom(std::string("require")), ConfineMode::kRequire);
  EXPECT_EQ(ConfineModeFrom(std::string("off")), ConfineMode::kOff);
  // Only the exact lowercase spellings count; "OFF" and the empty string fall back to kAuto, as no
  // setting does.
  EXPECT_EQ(ConfineModeFrom(std::string("OFF")), ConfineMode::kAuto);
  EXPECT_EQ(ConfineModeFrom(std::string("")), ConfineMode::kAuto);
}

TEST(ProbeConfinementTest, AskedOnceUnlessOff) {
  FakeLandlockProbe none(0), seven(7);
  EXPECT_FALSE(ProbeConfinement(ConfineMode::kAuto, none).Active());
  EXPECT_TRUE(ProbeConfinement(ConfineMode::kRequire, seven).Active());
  EXPECT_EQ(seven.asked(), 1);
  // kOff never asks the probe, so the count stays at the single question asked under kRequire.
  const ConfinementStatus off = ProbeConfinement(ConfineMode::kOff, seven);
  EXPECT_FALSE(off.Active());
  EXPECT_EQ(seven.asked(), 1);
}

TEST(PlanExecutionTest, RootsNarrowedAroundBoardDirectories) {
  const std::map<std::string, std::vector<std::string>> tree = {
      {"/srv", {".", "..", "bbs", "www"}},
      {"/srv/bbs", {".", "..", "bin", "up", "good", "zelmscan"}},
  };
  // The listing PlanExecution walks; a directory missing from the tree lists as empty.
  auto list = [&](const std::string& directory) {
    auto found = tree.find(directory);
    return found == tree.end() ? std::vector<std::string>{} : found->second;
  };
  struct Case {
    std::vector<std::string> roots, board, paths;
    // The number of notes the plan should carry, not their text.
    size_t notes;
  };
  // Each case expects its paths in sorted order with "." and ".." skipped; in the second, /srv/bbs
  // lists bin, up, good and zelmscan, and dropping the board's up and good leaves bin and zelmscan
  // beside /usr, with one note.
  const std::vector<Case> cases = {
      {{"/usr", "/opt/tools"}, {"/srv/bbs/up"}, {"/opt/tools", "/usr"}, 0},
      // A program beside the board's directories: everything there but them.
      {{"/usr", "/srv/bbs"},
       {"/srv/bbs/up", "/srv/bbs/good"},
       {"/srv/bbs/bin", "/srv/bbs/zelmscan", "/usr"},
       1},
      // Two levels down.
      {{"/srv"},
       {"/srv/bbs/up"},
       {"/srv/bbs/bin", "/srv/bbs/good", "/srv/bbs/zelmscan", "/srv/www"},
       1},
      // A program in a board directory runs nowhere from there.
      {{"/usr", "/srv/bbs/up"}, {"/srv/bbs/up"}, {"/usr"}, 1},
      {{"/usr", "/srv/bbs/up/x"}, {"/srv/bbs/up"}, {"/usr"}, 1},
      // "/srv/bbs/upper" is not beneath "/srv/bbs/up".
      {{"/srv/bbs/upper"}, {"/srv/bbs/up"}, {"/srv/bbs/upper"}, 0},
  };
  for (const Case& c : cases) {
    const ExecutionPlan plan = PlanExecution(c.roots, c.board, list);
    // The roots are printed on failure to tell the cases apart.
    EXPECT_EQ(plan.paths, c.paths) << ::testing::PrintToString(c.roots);
    EXPECT_EQ(plan.notes.size(), c.notes) << ::testing::PrintToString(plan.notes);
  }
}

using Listener = testing::TcpListener;

// A board on drive C: with a work, an upload and a good directory, a
// program directory and the run's TMPDIR; the child is a bash script that
// tries each thing and writes what came of it to the work directory.
class ConfinedChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"c", "c/work", "c/up", "c/good", "c/bin", "c/tmp"}) {
      mkdir(dir_.Join(d).c_str(), 0755);
    }
    drives_.Map(3, dir_.Join("c"));
    // The script's relative paths (mine, ../up, ../mine) start from here, and TearDown moves back
    // to saved_.
    ASSERT_EQ(chdir(dir_.Join("c/work").c_str()), 0);
    std::string error;
    fs_ = PosixDosFileSystem::Start(drives_, &error);
    ASSERT_NE(fs_, nullptr) << error;
    // c/bin comes first so that "probe" is found there.
    environment_ = Environment({"PATH=" + dir_.Join("c/bin") + ":/usr/bin:/bin"});
    // Each try appends "<name> yes" or "<name> no" to result.txt; the tcp line's $1 is expanded
    // outside try, so it is the script's first argument, the listener's port.
    WriteHostFile(dir_.Join("c/bin/probe"),
                  "#!/bin/bash\n"
                  "try() { if eval \"$2\" 2>/dev/null; then echo \"$1 yes\"; "
                  "else echo \"$1 no\"; fi >> result.txt; }\n"
                  "try work 'echo x > mine'\n"
                  "try tmpdir 'echo x > \"$TMPDIR/mine\"'\n"
                  "try upload 'echo x > ../up/mine'\n"
                  "try elsewhere 'echo x > ../mine'\n"
                  "try fifo 'mkfifo pipe'\n"
                  "try device 'mknod dev c 1 3'\n"
                  "try unpacked 'cp /bin/true ./own && ./own'\n"
                  "try tcp 'exec 3<>/dev/tcp/127.0.0.1/'$1\n",
                  0755);
  }
  // saved_ was read at construction, before SetUp moved the process into c/work.
  void TearDown() override { EXPECT_EQ(chdir(saved_.c_str()), 0); }

  // What the probe found, started with the kernel's Landlock ABI `abi`.
  std::string Probe(int abi, bool network) {
    SystemClock clock;
    // kAuto with the given ABI, so ABI 0 leaves the child unconfined; c/tmp is given for the
    // children's temporary files.
    PosixProgramRunner runner(*fs_, environment_, drives_, clock,
                              ChildSetup{{ConfineMode::kAuto, abi}, dir_.Join("c/tmp")});
    ProgramCall call = ProgramCallFor("probe", std::to_string(listener_.port()));
    // Only C:\WORK is writable; the board list also names the upload and good directories.
    call.rules.writable = {"C:\\WORK"};
    call.rules.board = {"C:\\WORK", "C:\\UP", "C:\\GOOD"};
    call.rules.network = network;
    const ProgramResult result = runner.Run(call);
    // The script ends with a try, whose last step is an echo, so the word is 0 whichever tries
    // failed.
    EXPECT_EQ(result.word, 0);
    return ReadHostFile(dir_.Join("c/work/result.txt"));
  }

  TempDir dir_;
  std::string saved_ = HostWorkingDirectory();
  DriveTable drives_;
  std::unique_ptr<PosixDosFileSystem> fs_;
  Environment environment_;
  // The tcp try can only report yes by reaching this listener.
  Listener listener_;
};

TEST_F(ConfinedChildTest, EachEscapeFailsAndTheWorkDirectoryStaysOpen) {
  const int abi = KernelLandlockProbe().Abi();
  // Landlock restricts TCP connections only from ABI 4 on, so older kernels skip.
  if (abi < 4) GTEST_SKIP() << "this kernel's Landlock ABI is " << abi;
  // Port 0 would mean no listener, and "tcp no" would prove nothing.
  ASSERT_NE(listener_.port(), 0);
  // The work directory and TMPDIR stay writable; the upload and parent directories, the FIFO, the
  // device node, the copied binary and the connection are all refused.
  EXPECT_EQ(Probe(abi, false),
            "work yes\ntmpdir yes\nupload no\nelsewhere no\nfifo no\ndevice no\n"
            "unpacked no\ntcp no\n");
  // Nothing it tried left anything where it was refused.
  EXPECT_FALSE(HostExists(dir_.Join("c/up/mine")));
  EXPECT_FALSE(HostExists(dir_.Join("c/mine")));
}

TEST_F(ConfinedChildTest, AScannerKeepsTheNetwork) {
  const int abi = KernelLandlockProbe().Abi();
  if (abi < 4) GTEST_SKIP() << "this kernel's Landlock ABI is " << abi;
  // With the network allowed, TCP gets through while the file rules still refuse the upload
  // directory.
  const std::string found = Probe(abi, true);
  EXPECT_NE(found.find("tcp yes"), std::string::npos) << found;
  EXPECT_NE(found.find("upload no"), std::string::npos) << found;
}

TEST_F(ConfinedChildTest, WithoutLandlockTheChildIsNotConfined) {
  // Nothing is refused; mknod of a device succeeds only when the test runs as root.
  EXPECT_EQ(Probe(0, false),
            "work yes\ntmpdir yes\nupload yes\nelsewhere yes\nfifo yes\n" +
                std::string(geteuid() == 0 ? "device yes\n" : "device no\n") +
                "unpacked yes\ntcp yes\n");
}

}  // namespace
}  // namespace zelm
