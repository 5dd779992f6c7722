// Test support for the host file system: two drives mapped into a fresh
// temporary directory, with the host working directory put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "platform/posix_dos_filesystem.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {

class HostDrivesTest : public ::testing::Test {
 protected:
  // The host working directory is saved first so TearDown can restore it. Drive numbers 3 and 4
  // get the c and d directories, and the host working directory moves into c before the file
  // system starts; a failing ASSERT ends SetUp, and Start's error text is printed.
  void SetUp() override {
    saved_cwd_ = HostWorkingDirectory();
    ASSERT_EQ(mkdir(C("").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(D("").c_str(), 0755), 0);
    drives_.Map(3, C(""));
    drives_.Map(4, D(""));
    ASSERT_EQ(chdir(C("").c_str()), 0);
    std::string error;
    fs_ = PosixDosFileSystem::Start(drives_, &error);
    ASSERT_NE(fs_, nullptr) << error;
  }
  void TearDown() override {
    // The file system ends while the host working directory is still inside c.
    fs_.reset();
    EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
  }

  // Host paths inside drives C: and D:.
  std::string C(const std::string& relative) const {
    // An empty relative path gives the drive's directory itself; C("a/b") gives
    // temp_.Join("c/a/b").
    return relative.empty() ? temp_.Join("c") : temp_.Join("c/" + relative);
  }
  std::string D(const std::string& relative) const {
    return relative.empty() ? temp_.Join("d") : temp_.Join("d/" + relative);
  }
  void MakeHostDirectory(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
  }
  // The test is skipped when a probe file in the temporary directory cannot take a DOS attribute
  // value; the probe is deleted either way.
  void RequireUserXattrs() {
    std::string probe = temp_.Join("xattr-probe");
    WriteHostFile(probe, "");
    bool supported = SetDosAttrib(probe, "0x20");
    unlink(probe.c_str());
    if (!supported) GTEST_SKIP() << "the temporary file system keeps no user xattrs";
  }

  TempDir temp_;
  DriveTable drives_;
  std::unique_ptr<PosixDosFileSystem> fs_;
  std::string saved_cwd_;
};

}  // namespace zelm
