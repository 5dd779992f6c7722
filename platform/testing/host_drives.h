// Drives C: and D: mapped into a fresh temporary directory (<temp>/c and
// <temp>/d), the file services started with the process working in C:, and
// the host working directory put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/posix_dos_filesystem.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace zelm {

class HostDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = HostWorkingDirectory();
    ASSERT_FALSE(saved_cwd_.empty());
    ASSERT_EQ(mkdir(C("").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(D("").c_str(), 0755), 0);
    drives_.Map(3, C(""));
    drives_.Map(4, D(""));
    StartIn("");
  }
  void TearDown() override {
    fs_.reset();
    EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
  }

  // (Re)starts the file services with the process in C:`start` (a host path
  // below C:, made with its parents when missing).
  void StartIn(const std::string& start) {
    fs_.reset();
    if (!start.empty()) std::filesystem::create_directories(C(start));
    ASSERT_EQ(chdir(C(start).c_str()), 0) << start;
    std::string error;
    fs_ = PosixDosFileSystem::Start(drives_, &error);
    ASSERT_NE(fs_, nullptr) << error;
  }

  // Host paths inside drives C: and D:, and inside the temporary directory.
  std::string C(const std::string& relative) const { return Below("c", relative); }
  std::string D(const std::string& relative) const { return Below("d", relative); }
  std::string Temp(const std::string& relative) const { return temp_.Join(relative); }

  void MakeHostDirectory(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
  }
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

 private:
  std::string Below(const std::string& root, const std::string& relative) const {
    return relative.empty() ? temp_.Join(root) : temp_.Join(root + "/" + relative);
  }
};

}  // namespace zelm
