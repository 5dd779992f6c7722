/*
 * Checks ParseDoorOptions against a table of argument lists: the words it yields, the port, the
 * count consumed, and the errors it reports. A second test checks that WithEnvironmentWords keeps
 * existing entries in place while replacing them by name, and that PortWord names the address in
 * hex.
 */
#include "tester/door_options.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(DoorOptionsTest, OptionsBeforeTheConfigurationDirectoryAreEnvironmentWords) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> words;
    std::optional<std::string> port;
    size_t consumed;
    std::string error_part;  // empty: no error expected
  };
  // The short form consumes 8 because each of its four options takes its value from the next word.
  // "--help-me" is not one of the four names, so parsing stops at once with consumed 0 and no
  // error; refusing such a word is left to the caller. "--drive=Z=/" splits only at the first '=',
  // which leaves "Z=/" as the drive value.
  const std::vector<Case> cases = {
      {"no options: argument 1 is the configuration directory",
       {"C:\\ZELMOR", "*.*"},
       {},
       std::nullopt,
       0,
       ""},
      {"the door's short form",
       {"--drive", "c=/srv/bbs", "--port", "stdout", "--drop", "/sbbs/node1/DOOR32.SYS",
        "--env", "UNZIP=-C", "C:\\ZELMOR", "*.*"},
       {"ZELM_DRIVE_C=/srv/bbs", "ZELM_DROP_FILE=/sbbs/node1/DOOR32.SYS", "UNZIP=-C"},
       "stdout",
       8,
       ""},
      {"NAME=VALUE in one word",
       {"--port=fd:5", "--drive=Z=/", "C:\\X"},
       {"ZELM_DRIVE_Z=/"},
       "fd:5",
       2,
       ""},
      {"an option after argument 1 is an upload",
       {"C:\\ZELMOR", "--drop", "x"},
       {},
       std::nullopt,
       0,
       ""},
      {"another --word is the configuration directory, as before",
       {"--help-me", "*.*"},
       {},
       std::nullopt,
       0,
       ""},
      {"a value missing", {"--drop"}, {}, std::nullopt, 0, "--drop needs a value"},
      {"a drive without a letter",
       {"--drive", "/srv/bbs", "C:\\X"},
       {},
       std::nullopt,
       0,
       "--drive wants a letter"},
      {"an environment word without a name",
       {"--env", "=x", "C:\\X"},
       {},
       std::nullopt,
       0,
       "--env wants NAME=VALUE"},
  };
  for (const Case& c : cases) {
    const DoorOptions options = ParseDoorOptions(c.arguments);
    // For error cases, only the message is checked: a substring of it, so the wording around the
    // option name may change.
    if (!c.error_part.empty()) {
      EXPECT_NE(options.error.find(c.error_part), std::string::npos)
          << c.what << ": " << options.error;
      continue;
    }
    EXPECT_EQ(options.error, "") << c.what;
    EXPECT_EQ(options.environment_words, c.words) << c.what;
    EXPECT_EQ(options.port, c.port) << c.what;
    // consumed tells the caller where the configuration directory begins.
    EXPECT_EQ(options.consumed, c.consumed) << c.what;
  }
}

TEST(DoorOptionsTest, WordsReplaceTheEnvironmentsOwnAndPortsAreNamedInHex) {
  // "ZELM_DRIVE_C=/old" and "UNZIP=" are replaced where they stand, which keeps the order.
  // ZELM_DROP_FILE has no existing entry, so it is appended at the end.
  EXPECT_EQ(
      WithEnvironmentWords({"PATH=/bin", "ZELM_DRIVE_C=/old", "UNZIP="},
                           {"ZELM_DRIVE_C=/srv/bbs", "UNZIP=-C", "ZELM_DROP_FILE=/d"}),
      (std::vector<std::string>{"PATH=/bin", "ZELM_DRIVE_C=/srv/bbs", "UNZIP=-C",
                                "ZELM_DROP_FILE=/d"}));
  // The hex digits come out in uppercase.
  EXPECT_EQ(PortWord(0x3F8, "stdout"), "ZELM_PORT_3F8=stdout");
  EXPECT_EQ(PortWord(0x2E8, "fd:5"), "ZELM_PORT_2E8=fd:5");
}

}  // namespace
}  // namespace zelm
