/*
 * Runs real children to test the child-process helpers. It checks the exit status RunInChild
 * returns, that StartInChild returns before its child ends, and the exit code or signal
 * WaitForChild reports. It also runs host programs with a chosen environment, directory and
 * redirections, and checks EnvironmentWith's edit of this process's environment.
 */
#include "platform/testing/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// Acts as a fork that fails: errno EAGAIN, a return of -1, and no child.
pid_t ForkFails() {
  errno = EAGAIN;
  return -1;
}

TEST(RunInChildTest, GivesTheBodysStatusOrMinusOne) {
  EXPECT_EQ(RunInChild([] { return 0; }), 0);
  EXPECT_EQ(RunInChild([] { return 42; }), 42);
  EXPECT_EQ(RunInChild([] { return raise(SIGKILL); }), -1);  // no normal exit
  // A fork that fails is reported at once, not waited for.
  EXPECT_EQ(RunInChild([] { return 0; }, ForkFails), -1);
}

TEST(StartInChildTest, ReturnsAtOnceAndTellsHowTheChildEnded) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  // Waits for a byte that only comes after StartInChild returned.
  const pid_t waiting = StartInChild([&] {
    char byte = 0;
    return read(gate[0], &byte, 1) == 1 ? 7 : 1;
  });
  ASSERT_GT(waiting, 0);
  // This line is reachable only because StartInChild returned; the child, blocked in read until
  // now, then exits with 7.
  ASSERT_EQ(write(gate[1], "x", 1), 1);
  const ChildEnd exited = WaitForChild(waiting);
  EXPECT_EQ(exited.exit_code, 7);
  EXPECT_EQ(exited.signal, 0);
  close(gate[0]);
  close(gate[1]);

  const pid_t pausing = StartInChild([] {
    // Loops so the child can only end by a signal; the return below is never reached.
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(kill(pausing, SIGTERM), 0);
  // SIGTERM's default action ends the child, so WaitForChild reports that signal with exit_code
  // -1.
  const ChildEnd signalled = WaitForChild(pausing);
  EXPECT_EQ(signalled.exit_code, -1);
  EXPECT_EQ(signalled.signal, SIGTERM);
  EXPECT_EQ(WaitForChild(pausing).exit_code, -1);  // no such child any more
}

TEST(RunProgramTest, CapturesOutputAndStatusInItsDirectory) {
  TempDir dir;
  ProgramRun run = RunProgram({"/bin/sh", "-c", "pwd; echo \"$ZELM_X\"; exit 3"},
                              {"ZELM_X=seen"}, dir.path());
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output, dir.path() + "\nseen\n");
  // A missing program gives status 127, and a missing working directory gives 126.
  EXPECT_EQ(RunProgram({dir.Join("missing")}, {}, dir.path()).status, 127);
  EXPECT_EQ(RunProgram({"/bin/true"}, {}, dir.Join("missing")).status, 126);
}

TEST(StartProgramTest, SetsUpHandlesDirectoryAndGroup) {
  TempDir dir;
  ProgramStart start;
  start.argv = {"/bin/sh", "-c",
                "pwd; echo \"$ZELM_X\"; read line; echo \"$line\"; echo e >&2; "
                "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && exit 4; exit 3"};
  // PATH is given so the shell can find cut.
  start.environment = {"ZELM_X=seen", "PATH=/usr/bin:/bin"};
  start.directory = dir.path();
  start.output = dir.Join("out");
  start.error = dir.Join("err");
  start.own_group = true;
  WriteHostFile(dir.Join("in"), "typed\n");
  start.input = dir.Join("in");
  EXPECT_EQ(RunProgramToEnd(start), 4);  // led its own group
  EXPECT_EQ(ReadHostFile(dir.Join("out")), dir.path() + "\nseen\ntyped\n");
  EXPECT_EQ(ReadHostFile(dir.Join("err")), "e\n");

  // No environment given: ours, and the program found on PATH.
  ProgramStart plain;
  plain.argv = {"true"};
  EXPECT_EQ(RunProgramToEnd(plain), 0);
  plain.directory = dir.Join("missing");
  EXPECT_EQ(RunProgramToEnd(plain), 126);
  // Put back so that the 127 below comes from the missing program, not from the directory.
  plain.directory = ".";
  plain.argv = {dir.Join("missing")};
  EXPECT_EQ(RunProgramToEnd(plain), 127);
  EXPECT_EQ(WaitProgram(-1), -1);
}

TEST(EnvironmentWithTest, DropsByWholeNameAndAdds) {
  setenv("ZELM_ENV_A", "1", 1);
  // ZELM_ENV_AB shares ZELM_ENV_A's prefix, so keeping it shows that the drop matches whole names
  // only.
  setenv("ZELM_ENV_AB", "2", 1);
  std::vector<std::string> environment =
      EnvironmentWith({"ZELM_ENV_C=3"}, {"ZELM_ENV_A"});
  auto has = [&](const std::string& entry) {
    return std::find(environment.begin(), environment.end(), entry) != environment.end();
  };
  EXPECT_FALSE(has("ZELM_ENV_A=1"));
  EXPECT_TRUE(has("ZELM_ENV_AB=2"));
  EXPECT_EQ(environment.back(), "ZELM_ENV_C=3");
  unsetenv("ZELM_ENV_A");
  unsetenv("ZELM_ENV_AB");
}

}  // namespace
}  // namespace zelm
