/*
 * Tests RemoveTreeNow and PrivateWorkspace. A tree of awkward entries goes without anything its
 * links point to. A workspace is a 0700 zelmcheck- directory in its parent that allows no second
 * one and vanishes with its owner. A child busy in its workspace loses it on SIGINT, SIGTERM,
 * SIGHUP or ExitProgram. Each test works inside its own TempDir.
 */
#include "platform/private_workspace.h"
#include "platform/flat_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/program_exit.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// The temporary stream is closed at the end of the statement, so the one-byte file exists before
// the next line runs.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// A tree as a hostile archive leaves it: deep directories, many names, a
// directory without any permission, a read-only one, and links that lead
// out of it (which must be removed, never followed).
void FillHostileTree(const std::string& root, const std::string& outside) {
  std::string deep = root;
  for (int i = 0; i < 20; ++i) {
    deep += "/d";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  Touch(deep + "/bottom");
  for (int i = 0; i < 300; ++i)
    Touch(root + "/file-with-a-long-name-" + std::to_string(i));
  ASSERT_EQ(mkdir((root + "/locked").c_str(), 0755), 0);
  Touch(root + "/locked/inside");
  ASSERT_EQ(mkdir((root + "/locked/sub").c_str(), 0755), 0);
  // Mode 0 is set after its contents are made, so the directory can then be neither listed nor
  // entered as it stands.
  ASSERT_EQ(chmod((root + "/locked").c_str(), 0), 0);
  ASSERT_EQ(mkdir((root + "/readonly").c_str(), 0755), 0);
  Touch(root + "/readonly/f");
  ASSERT_EQ(chmod((root + "/readonly").c_str(), 0555), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root + "/to-outside").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep").c_str(), (root + "/to-file").c_str()), 0);
}

TEST(PrivateWorkspaceTest, RemovesAHostileTreeAndNothingOutside) {
  TempDir temp;
  const std::string outside = temp.Join("outside");
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  Touch(outside + "/keep");
  const std::string root = temp.Join("tree");
  ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
  FillHostileTree(root, outside);
  EXPECT_TRUE(RemoveTreeNow(root.c_str()));
  EXPECT_FALSE(HostExists(root));
  EXPECT_TRUE(HostExists(outside + "/keep"));
  // A second removal of a tree already gone still reports true.
  EXPECT_TRUE(RemoveTreeNow(root.c_str())) << "nothing there is nothing left";
}

TEST(PrivateWorkspaceTest, MadePrivateAndRemovedWhenItGoes) {
  TempDir temp;
  std::string error;
  std::string path;
  {
    std::unique_ptr<PrivateWorkspace> workspace =
        PrivateWorkspace::Create(temp.path(), &error);
    ASSERT_NE(workspace, nullptr) << error;
    path = workspace->path();
    // rfind from position 0 tests a prefix: the path must begin with the parent followed by
    // zelmcheck-.
    EXPECT_EQ(path.rfind(temp.path() + "/zelmcheck-", 0), 0u) << path;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::unique_ptr<PrivateWorkspace> second =
        PrivateWorkspace::Create(temp.path(), &error);
    EXPECT_EQ(second, nullptr) << "one workspace at a time";
    Touch(path + "/x");
  }
  EXPECT_FALSE(HostExists(path));
  std::unique_ptr<PrivateWorkspace> missing =
      PrivateWorkspace::Create(temp.Join("no/such/dir"), &error);
  EXPECT_EQ(missing, nullptr);
  EXPECT_NE(error.find("no/such/dir"), std::string::npos) << error;
}

// Each ending signal, and ExitProgram, removes the workspace of a child
// process that is busy in it; a signal ends the process with status 2,
// never by the signal (a BBS reading WEXITSTATUS alone would see 0).
TEST(PrivateWorkspaceTest, EndingSignalsAndExitProgramRemoveIt) {
  for (int how : {SIGINT, SIGTERM, SIGHUP, 0}) {
    TempDir temp;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = StartInChild([&] {
      close(ready[0]);
      std::string error;
      std::unique_ptr<PrivateWorkspace> workspace =
          PrivateWorkspace::Create(temp.path(), &error);
      if (!workspace) return 90;
      Touch(workspace->path() + "/busy");
      // Mode 0 here too, inside the workspace that the handler must remove.
      mkdir((workspace->path() + "/locked").c_str(), 0);
      // Create has already installed the handlers, so a signal the parent sends after reading this
      // byte always meets them.
      if (write(ready[1], "r", 1) != 1) return 91;
      if (how == 0) ExitProgram(7);
      for (;;) pause();
    });
    ASSERT_GE(pid, 0);
    // With the parent's copy closed, read returns 0 rather than blocking if the child ends before
    // writing.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << how;
    close(ready[0]);
    if (how != 0) kill(pid, how);
    const ChildEnd end = WaitForChild(pid);
    if (how != 0) {
      // Signal 0 means a normal exit: the handler called _exit, and the signal did not end the
      // process.
      EXPECT_EQ(end.signal, 0) << how;
      EXPECT_EQ(end.exit_code, kStoppedExitStatus) << how;
    } else {
      EXPECT_EQ(end.exit_code, 7);
    }
    DIR* dir = opendir(temp.path().c_str());
    ASSERT_NE(dir, nullptr);
    int left = 0;
    // Anything left besides . and .. counts, whether the workspace or any stray entry.
    while (dirent* entry = readdir(dir)) {
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++left;
    }
    closedir(dir);
    EXPECT_EQ(left, 0) << "signal " << how;
  }
}

}  // namespace
}  // namespace zelm
