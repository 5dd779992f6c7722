// Every way the programs empty a directory, on a tree far deeper than any
// recursion could afford, run on a thread with a small stack: nothing is
// left at any depth, and nothing a link points at is touched.
#include "platform/flat_removal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix_dos_purge.h"
#include "platform/private_workspace.h"
#include "platform/stop_cleanup.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

constexpr int kDepth = 3000;  // some 6000 characters of path: past PATH_MAX
constexpr size_t kSmallStack = 64 * 1024;

// A chain of `kDepth` directories "d" below `top`, built through
// descriptors; at every 500th level a file, a link out to `outside`, and
// at level 1500 a directory without any permission holding a file.
void MakeDeepTree(const std::string& top, const std::string& outside) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 1; level <= kDepth; ++level) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
    const int below = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(below, 0) << level;
    fd = below;
    if (level % 500 == 0) {
      const int file = openat(fd, "file.txt", O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(file, 0);
      ASSERT_EQ(write(file, "x", 1), 1);
      close(file);
      ASSERT_EQ(symlinkat(outside.c_str(), fd, "out"), 0);
    }
    if (level == 1500) {
      ASSERT_EQ(mkdirat(fd, "locked", 0755), 0);
      const int file = openat(fd, "locked/inside.txt", O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(file, 0);
      close(file);
      ASSERT_EQ(fchmodat(fd, "locked", 0, 0), 0);
    }
  }
  close(fd);
}

// Runs `work` on a thread whose stack is kSmallStack.
bool OnSmallStack(const std::function<bool()>& work) {
  struct Job {
    const std::function<bool()>* work;
    bool result = false;
  } job{&work};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kSmallStack);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        auto* j = static_cast<Job*>(argument);
        j->result = (*j->work)();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) return false;
  pthread_join(thread, nullptr);
  return job.result;
}

struct Remover {
  const char* name;
  bool removes_top;  // the directory itself goes too
  std::function<bool(const std::string&)> run;
};

class DeepRemovalTest : public ::testing::TestWithParam<Remover> {};

TEST_P(DeepRemovalTest, NothingLeftAtAnyDepthNothingOutsideTouched) {
  TempDir temp;
  const std::string top = temp.Join("top"), outside = temp.Join("outside");
  ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  WriteHostFile(outside + "/keep.txt", "mine");
  WriteHostFile(top + "/plain.txt", "plain");
  MakeDeepTree(top, outside);
  if (HasFatalFailure()) return;

  const Remover& remover = GetParam();
  EXPECT_TRUE(OnSmallStack([&] { return remover.run(top); }));
  if (remover.removes_top) {
    EXPECT_FALSE(HostExists(top));
  } else {
    struct stat st {};
    ASSERT_EQ(lstat(top.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u) << "a subdirectory is left";
    EXPECT_EQ(rmdir(top.c_str()), 0) << "something is left";
  }
  EXPECT_EQ(ReadHostFile(outside + "/keep.txt"), "mine");
}

INSTANTIATE_TEST_SUITE_P(
    Removers, DeepRemovalTest,
    ::testing::Values(
        Remover{"OpenDirectory", false,
                [](const std::string& top) {
                  const int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
                  const bool emptied = EmptyOpenDirectoryNow(fd);
                  close(fd);
                  return emptied;
                }},
        Remover{"StopCleanup", false,
                [](const std::string& top) { return EmptyDirectoryNow(top.c_str()); }},
        Remover{"PrivateWorkspace", true,
                [](const std::string& top) { return RemoveTreeNow(top.c_str()); }},
        Remover{"Purge", false,
                [](const std::string& top) {
                  return PurgeHostDirectoryContents(top) == kDosOk;
                }}),
    [](const ::testing::TestParamInfo<Remover>& p) { return p.param.name; });

}  // namespace
}  // namespace zelm
