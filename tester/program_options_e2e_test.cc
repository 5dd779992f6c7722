// --help and --version of the built programs, as a sysop types them: each
// answers on standard output and exits 0 without doing its usual work (no
// usage stop, no conversion, no editing), whatever lies in the directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/option_words.h"
#include "platform/program_info.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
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

struct RefusalCase {
  std::string path;  // below the build directory
  std::vector<std::string> arguments;
  std::string why;  // on standard error, after the program's name
};

// A mistyped option must not run as if it were a directory (zelmor) or be
// ignored (zelmup converting, zelmset editing): each program says why on
// standard error, exits 2 and touches nothing. zelmor keeps its DOS usage
// text on standard output.
TEST(ProgramOptionsTest, UnknownWordsAreRefusedAndTouchNothing) {
  const std::string dos_usage =
      "\n\nPlease verify the Path, Zelmor.cfg must be found ...\n\n"
      "Syntax is:     - ZELMxxxx [path name] <file1> <filex>\n" +
      std::string(10, '\xC4') + "\n\n\n";
  const RefusalCase cases[] = {
      {"tester/zelmor", {"--hepl"}, "unknown option --hepl"},
      {"tester/zelmor", {"--config=."}, "unknown option --config"},
      {"tester/zelmor", {"--help", "."}, "--help stands alone, with no other word"},
      {"tester/zelmor",
       {"--version", ".", "GAME.ZIP"},
       "--version stands alone, with no other word"},
      {"converter/zelmup", {"--hepl"}, "unknown option --hepl"},
      {"converter/zelmup",
       {"--help", "--version"},
       "--help stands alone, with no other word"},
      {"converter/zelmup",
       {"zelmor.cfg"},
       "unexpected word zelmor.cfg (no arguments are taken)"},
      {"editor/zelmset", {"--hepl"}, "unknown option --hepl"},
      {"editor/zelmset", {"."}, "unexpected word . (no arguments are taken)"},
  };
  for (const RefusalCase& c : cases) {
    const std::string binary = std::string(ZELM_BINARY_DIR) + "/" + c.path;
    const std::string name = std::filesystem::path(c.path).filename();
    SCOPED_TRACE(name + " " + ::testing::PrintToString(c.arguments));
    // The configuration of the old layout and a log: what zelmor would read
    // from "." and zelmup convert.
    TempDir dir;
    std::string old_config = "1\r\n";
    for (int line = 2; line <= 25; ++line) old_config += "x\r\n";
    WriteHostFile(dir.Join("zelmor.cfg"), old_config);
    const std::map<std::string, std::string> before = Snapshot(dir.path());

    ProgramStart start;
    start.argv = {binary};
    start.argv.insert(start.argv.end(), c.arguments.begin(), c.arguments.end());
    start.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    start.directory = dir.path();
    start.output = dir.path() + ".out";
    start.error = dir.path() + ".err";
    EXPECT_EQ(RunProgramToEnd(start), kExitUsage);
    const std::string out = ReadHostFile(start.output);
    const std::string err = ReadHostFile(start.error);
    std::filesystem::remove(start.output);
    std::filesystem::remove(start.error);

    EXPECT_TRUE(err.starts_with(name + ": " + c.why + "\n")) << err;
    if (name == "zelmor") {
      EXPECT_EQ(out, dos_usage);
    } else {
      EXPECT_EQ(out, "");
      EXPECT_NE(err.find("Usage: " + name), std::string::npos) << err;
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

}  // namespace
}  // namespace zelm
