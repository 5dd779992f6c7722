// --help and --version of the built programs, as a sysop types them: each
// answers on standard output and exits 0 without doing its usual work (no
// usage stop, no conversion, no editing), whatever lies in the directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/program_info.h"
#include "platform/testing/temp_dir.h"
#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

// Every file of `dir` with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename()] = ReadHostFile(entry.path());
  }
  return files;
}

struct ProgramCase {
  std::string name;
  std::string path;  // below the build directory
};

TEST(ProgramOptionsTest, HelpAndVersionAnswerAndTouchNothing) {
  const ProgramCase programs[] = {
      {"zelmor", "tester/zelmor"},
      {"zelmset", "editor/zelmset"},
      {"zelmup", "converter/zelmup"},
  };
  for (const ProgramCase& program : programs) {
    const std::string binary = std::string(ZELM_BINARY_DIR) + "/" + program.path;
    ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
    for (const std::string option : {"--help", "--version"}) {
      SCOPED_TRACE(program.name + " " + option);
      // A configuration of the old layout beside the log of a tester run:
      // what each program would read, convert or write without the option.
      TempDir dir;
      std::vector<std::string> old_lines(25, "x");
      std::string old_config;
      for (const std::string& line : old_lines) old_config += line + "\r\n";
      WriteHostFile(dir.Join("zelmor.cfg"), old_config);
      const std::map<std::string, std::string> before = Snapshot(dir.path());
      const std::string output = dir.path() + ".out";

      EXPECT_EQ(board::RunTool(dir.path(), {binary, option}, {}, output), 0);
      const std::string text = ReadHostFile(output);
      std::filesystem::remove(output);
      if (option == "--version") {
        EXPECT_EQ(text, program.name + " " + std::string(PackageVersion()) + "\n");
      } else {
        EXPECT_TRUE(text.starts_with("Usage: " + program.name)) << text;
        EXPECT_NE(text.find("See " + program.name + "(1)."), std::string::npos) << text;
      }
      EXPECT_EQ(Snapshot(dir.path()), before);
    }
  }
}

}  // namespace
}  // namespace zelm
