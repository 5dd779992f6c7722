/*
 * Table tests for the info options. InfoOptionText must answer only a lone, exactly spelled --help
 * or --version, and RefusalOfWords must name the first stray option or word. Each case builds an
 * argv of char pointers into strings that outlive the call, with the program name first. A third
 * test checks that the package version has three dotted numbers.
 */
#include "platform/program_info.h"

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelm {
namespace {

const ProgramInfo kInfo{"zelmtool", "Usage: zelmtool [DIR]\n"};

struct OptionCase {
  std::vector<std::string> arguments;  // after the program's name
  std::optional<std::string> text;
};

TEST(ProgramInfoTest, OnlyALoneExactOptionIsAnswered) {
  const std::string version = "zelmtool " + std::string(PackageVersion()) + "\n";
  const OptionCase cases[] = {
      {{"--help"}, "Usage: zelmtool [DIR]\n"},
      {{"--version"}, version},
      // Everything else is the program's own command line, as before: a
      // configuration directory or an upload may well look like an option.
      {{}, std::nullopt},
      {{"C:\\BBS"}, std::nullopt},
      {{"--help", "GAME.ZIP"}, std::nullopt},
      {{"C:\\BBS", "--help"}, std::nullopt},
      {{"--version", "--help"}, std::nullopt},
      {{"-h"}, std::nullopt},
      {{"-help"}, std::nullopt},
      {{"--HELP"}, std::nullopt},
      {{"--help="}, std::nullopt},
      {{"--vers"}, std::nullopt},
      {{""}, std::nullopt},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> words = {"zelmtool"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    // The pointers point into words, which is not resized after this, so they stay valid for the
    // call.
    for (std::string& word : words) argv.push_back(word.data());
    EXPECT_EQ(InfoOptionText(argv, kInfo), c.text) << testing::PrintToString(c.arguments);
  }
}

TEST(ProgramInfoTest, ProgramsWithoutArgumentsRefuseEveryOtherWord) {
  // A lone -- is taken as the end of options with nothing after it, so it is not refused. An empty
  // word is an operand, hence the double space in its message.
  const OptionCase cases[] = {
      {{}, std::nullopt},
      {{"--"}, std::nullopt},
      {{"--hepl"}, "unknown option --hepl"},
      {{"--help", "x"}, "--help stands alone, with no other word"},
      {{"-h"}, "unexpected word -h (no arguments are taken)"},
      {{"zelmor.cfg"}, "unexpected word zelmor.cfg (no arguments are taken)"},
      {{""}, "unexpected word  (no arguments are taken)"},
  };
  for (const OptionCase& c : cases) {
    std::vector<std::string> words = {"zelmtool"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    EXPECT_EQ(RefusalOfWords(argv), c.text) << ::testing::PrintToString(c.arguments);
  }
}

TEST(ProgramInfoTest, PackageVersionIsThreeNumbers) {
  // regex_match must cover the whole string, so a suffix such as "-rc" fails.
  EXPECT_TRUE(std::regex_match(std::string(PackageVersion()),
                               std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
      << PackageVersion();
}

}  // namespace
}  // namespace zelm
