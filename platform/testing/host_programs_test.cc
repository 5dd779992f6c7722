#include "platform/testing/host_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(FindHostProgramTest, SearchesThePathForExecutableFiles) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.Join("one").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.Join("two").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.Join("two/tool.d").c_str(), 0755), 0);
  WriteHostFile(dir.Join("one/tool"), "not executable\n", 0644);
  WriteHostFile(dir.Join("two/tool"), "#!/bin/sh\n", 0755);
  WriteHostFile(dir.Join("one/first"), "#!/bin/sh\n", 0755);
  WriteHostFile(dir.Join("two/first"), "#!/bin/sh\n", 0755);
  ScopedVariable path("PATH", "relative:" + dir.Join("one") + "::" + dir.Join("two"));
  struct {
    const char* name;
    std::string found;
  } cases[] = {
      {"tool", dir.Join("two/tool")},    // the one that can run
      {"first", dir.Join("one/first")},  // the earlier directory wins
      {"tool.d", ""},                    // a directory is no program
      {"missing", ""},
      {"one/tool", ""},  // a name, not a path
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FindHostProgram(c.name), c.found) << c.name;
}

TEST(FindFakeTimeLibraryTest, TakesTheChosenFileOrFindsTheInstalledOne) {
  TempDir dir;
  WriteHostFile(dir.Join("libfaketime.so.1"), "");
  {
    ScopedVariable chosen("ZELM_FAKETIME_LIB", dir.Join("libfaketime.so.1"));
    EXPECT_EQ(FindFakeTimeLibrary(), dir.Join("libfaketime.so.1"));
  }
  {
    ScopedVariable chosen("ZELM_FAKETIME_LIB", dir.Join("missing.so"));
    EXPECT_EQ(FindFakeTimeLibrary(), "");
  }
  // Whatever this machine has: a file named as the faketime package names it.
  std::string installed = FindFakeTimeLibrary();
  if (installed.empty()) GTEST_SKIP() << "libfaketime is not installed";
  EXPECT_TRUE(installed.ends_with("/faketime/libfaketime.so.1")) << installed;
  EXPECT_TRUE(HostExists(installed));
}

}  // namespace
}  // namespace zelm
