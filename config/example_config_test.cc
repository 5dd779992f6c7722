// The example zelmor.cfg that the package installs for sysops to start from.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/drive_table.h"
#include "platform/posix_dos_filesystem.h"

namespace zelm {
namespace {

const std::string kExample = std::string(ZELM_SOURCE_DIR) + "/docs/examples/zelmor.cfg";

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines as written, each up to its CR LF; a line without one ends the list.
std::vector<std::string> CrLfLines(const std::string& bytes, std::string* rest) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  *rest = bytes.substr(start);
  return lines;
}

TEST(ExampleConfigTest, IsTheEditorsLayoutAndTheTesterReadsEveryValueWhole) {
  std::string rest;
  const std::vector<std::string> lines = CrLfLines(ReadBytes(kExample), &rest);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kConfigLines));
  EXPECT_EQ(rest, "");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n\x1A"), std::string::npos) << line;
  }

  // C: is the host root, so the file is reachable by its host path.
  std::string error;
  std::unique_ptr<PosixDosFileSystem> fs =
      PosixDosFileSystem::Start(DriveTable::FromEnvironment({}), &error);
  ASSERT_NE(fs, nullptr) << error;
  FileHandle file = kInvalidHandle;
  ASSERT_EQ(fs->Open("C:" + kExample, OpenMode::kRead, &file), kDosOk);
  const Configuration config = ReadConfiguration(*fs, file);
  EXPECT_EQ(fs->Close(file), kDosOk);
  for (int n = 0; n < kConfigLines; ++n) {
    EXPECT_EQ(config.Line(n), lines[static_cast<size_t>(n)]) << kConfigFields[n].name;
    // What the sysop can keep when editing the example in zelmset.
    EXPECT_LE(lines[static_cast<size_t>(n)].size(), kConfigFields[n].editor_width)
        << kConfigFields[n].name;
  }
}

}  // namespace
}  // namespace zelm
