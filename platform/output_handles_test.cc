/*
 * Tests PosixOutputHandles in forked children: each body points handles 1 and 2 at files in a
 * temporary directory, hides and restores them, and returns a distinct code from the first check
 * that fails, after which the parent compares the files' contents. Target reads /proc/self/fd to
 * see what a handle points at, and OpenDescriptors counts that directory's entries to catch copies
 * left open.
 */
#include "platform/output_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// Handles 1 and 2 are rearranged in a forked child (RunInChild), so the test
// runner's own output stays where it is. Each check in the body returns its
// own code.

bool Onto(const std::string& path, int fd) {
  // Appending keeps the body's writes in order in the file; the temporary descriptor is closed
  // once it has been copied onto fd.
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (file < 0 || dup2(file, fd) < 0) return false;
  close(file);
  return true;
}

std::string Target(int fd) {
  char buffer[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no terminating NUL, so the string is cut to the length it returned; a closed
  // handle makes it fail.
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  return n < 0 ? "closed" : std::string(buffer, static_cast<size_t>(n));
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

bool Say(int fd, const std::string& text) {
  // Counts as success only when every byte went out in one write.
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

class OutputHandlesTest : public testing::Test {
 protected:
  std::string Out() const { return dir_.Join("out.txt"); }
  std::string Err() const { return dir_.Join("err.txt"); }
  TempDir dir_;
};

TEST_F(OutputHandlesTest, ChildBetweenHideAndRestoreWritesToNothing) {
  const std::string child = dir_.Join("child");
  {
    std::ofstream script(child);
    script << "#!/bin/sh\necho child-out\necho child-err >&2\n";
  }
  ASSERT_EQ(chmod(child.c_str(), 0755), 0);
  const int status = RunInChild([&] {
    if (!Onto(Out(), 1) || !Onto(Err(), 2)) return 10;
    Say(1, "before;");
    Say(2, "before;");
    // Counted before Hide, so a saved copy still open after Restore shows up as one entry more.
    const int descriptors = OpenDescriptors();
    PosixOutputHandles handles;
    handles.Hide();
    if (Target(1) != "/dev/null" || Target(2) != "/dev/null") return 11;
    Say(1, "hidden;");
    // A program started meanwhile inherits the hidden handles.
    const pid_t pid = StartInChild([&] {
      execl(child.c_str(), child.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
    if (WaitForChild(pid).exit_code != 0) return 12;
    handles.Restore();
    if (!Say(1, "after;") || !Say(2, "after;")) return 13;
    if (OpenDescriptors() != descriptors) return 14;  // the copies are closed again
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile(Out()), "before;after;");
  EXPECT_EQ(ReadHostFile(Err()), "before;after;");
}

TEST_F(OutputHandlesTest, BufferedOutputIsWrittenBeforeHiding) {
  const int status = RunInChild([&] {
    if (!Onto(Out(), 1)) return 10;
    // Without the flush in Hide this text would still sit in the buffer and reach /dev/null.
    std::fputs("buffered;", stdout);  // a file: fully buffered, nothing written yet
    PosixOutputHandles handles;
    handles.Hide();
    std::fputs("lost;", stdout);
    handles.Restore();
    std::fputs("shown;", stdout);
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile(Out()), "buffered;shown;");
}

TEST_F(OutputHandlesTest, OutOfOrderCallsKeepTheRealHandles) {
  const int status = RunInChild([&] {
    if (!Onto(Out(), 1)) return 10;
    PosixOutputHandles handles;
    handles.Restore();  // nothing hidden: nothing to put back
    if (Target(1) != Out()) return 11;
    handles.Hide();
    handles.Hide();  // must not save /dev/null over the real copies
    handles.Restore();
    if (Target(1) != Out()) return 12;
    return Say(1, "ok") ? 0 : 13;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile(Out()), "ok");
}

TEST_F(OutputHandlesTest, ClosedHandleIsNeverLeftClosed) {
  const int status = RunInChild([&] {
    if (!Onto(Err(), 2)) return 10;
    // With 1 closed, Hide has no copy to save and must leave /dev/null on it, so Restore keeps it
    // there.
    close(1);
    PosixOutputHandles handles;
    handles.Hide();
    if (Target(1) != "/dev/null" || Target(2) != "/dev/null") return 11;
    handles.Restore();
    if (Target(1) != "/dev/null") return 12;  // nothing to restore, but not closed
    if (Target(2) != Err()) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace zelm
