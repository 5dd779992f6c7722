/*
 * Exercises ParseCheckArguments through a helper that answers environment lookups from a map, so
 * results do not depend on the real environment. Case tables cover how files are named, values and
 * switches, the environment fallbacks, the rules of watch mode, and help and version. Error cases
 * match a fragment of the message, not its whole text, and each failure prints the case's
 * description.
 */
#include "checker/options.h"

#include <gtest/gtest.h>

#include <map>

namespace zelm {
namespace {

// A case expects either a file list or an error; the files are compared only when error_part is
// empty.
struct Case {
  const char* what;
  std::vector<std::string> words;
  std::vector<std::string> files;
  std::string error_part;  // empty: no error expected
};

// The lambda captures the map by reference and is only called inside ParseCheckArguments, while
// the map is alive. A name missing from the map gives nothing, but an entry with an empty value
// comes back as an empty string.
ParsedOptions Parse(const std::vector<std::string>& words,
                    const std::map<std::string, std::string>& environment = {}) {
  return ParseCheckArguments(words,
                             [&](std::string_view name) -> std::optional<std::string> {
                               auto it = environment.find(std::string(name));
                               if (it == environment.end()) return std::nullopt;
                               return it->second;
                             });
}

TEST(CheckOptionsTest, FilesAsEachPackageNamesThem) {
  // "--in /bbs/up/" and "--in=/bbs/up" join to the same path; after "--" even "--json" is a file;
  // names such as "..A.ZIP" hold no slash and are neither "." nor "..", so they pass.
  const std::vector<Case> cases = {
      {"full paths, blanks kept in one word",
       {"/srv/sbbs/files/my file (1).zip", "/srv/x.arj"},
       {"/srv/sbbs/files/my file (1).zip", "/srv/x.arj"},
       ""},
      {"relative path", {"up/a.zip"}, {"up/a.zip"}, ""},
      {"--in joins directory and names",
       {"--in", "/bbs/up/", "A.ZIP", "B C.ZIP"},
       {"/bbs/up/A.ZIP", "/bbs/up/B C.ZIP"},
       ""},
      {"--in without a trailing slash", {"--in=/bbs/up", "A.ZIP"}, {"/bbs/up/A.ZIP"}, ""},
      {"a later --in changes the directory",
       {"--in", "/a", "X.ZIP", "--in", "/b", "Y.ZIP"},
       {"/a/X.ZIP", "/b/Y.ZIP"},
       ""},
      {"options after files", {"/x.zip", "--json"}, {"/x.zip"}, ""},
      {"after -- a dash name is a file",
       {"--", "-rf.zip", "--json"},
       {"-rf.zip", "--json"},
       ""},
      {"a lone dash is a file", {"-"}, {"-"}, ""},
      {"after --in and -- a dash name lies in the directory",
       {"--in", "/d", "--", "-X.ZIP", "B.ZIP"},
       {"/d/-X.ZIP", "/d/B.ZIP"},
       ""},
      {"an unknown option",
       {"--frobnicate", "/x.zip"},
       {},
       "unknown option --frobnicate"},
      {"a short dash word", {"-x.zip"}, {}, "unknown option -x.zip"},
      {"a value missing at the end",
       {"/x.zip", "--bad-dir"},
       {},
       "--bad-dir needs a value"},
      {"an empty value", {"--log=", "/x.zip"}, {}, "--log needs a value"},
      {"a value given to a switch",
       {"--json=yes", "/x.zip"},
       {},
       "--json takes no value"},
      {"nothing to test", {"--json"}, {}, "no upload named"},
      // After --in a name is one name in DIR, never a way out of it.
      {"a path after --in",
       {"--in", "/bbs/up", "../PRIVATE/secret.txt"},
       {},
       "not paths: ../PRIVATE/secret.txt"},
      {"a subdirectory after --in", {"--in", "/bbs/up", "SUB/A.ZIP"}, {}, "not paths"},
      {"an absolute path after --in",
       {"--in", "/bbs/up", "/etc/passwd"},
       {},
       "not paths"},
      {"dot-dot after --in", {"--in", "/bbs/up", ".."}, {}, "not paths: .."},
      {"dot after --in", {"--in=/bbs/up", "--", "."}, {}, "not paths: ."},
      {"a path after --in and --", {"--in", "/d", "--", "a/b"}, {}, "not paths: a/b"},
      {"a name with dots stays one name",
       {"--in", "/d", "..A.ZIP", "A..ZIP"},
       {"/d/..A.ZIP", "/d/A..ZIP"},
       ""},
  };
  // No environment is given, so the configuration and work base fall back to defaults; they are
  // not checked here.
  for (const Case& c : cases) {
    const ParsedOptions parsed = Parse(c.words);
    if (c.error_part.empty()) {
      EXPECT_EQ(parsed.error, "") << c.what;
      EXPECT_EQ(parsed.options.files, c.files) << c.what;
    } else {
      // Only the presence of the fragment is checked; the files of an error case are not looked
      // at.
      EXPECT_NE(parsed.error.find(c.error_part), std::string::npos)
          << c.what << ": " << parsed.error;
    }
  }
}

TEST(CheckOptionsTest, ValuesAndSwitches) {
  // Mixes "--work-base=/w" with the spaced form, so both value forms are shown to reach their
  // fields.
  const ParsedOptions parsed =
      Parse({"--config", "/c.cfg", "--work-base=/w", "--bad-dir", "/bad", "--good-dir",
             "/good", "--log", "/z.log", "--banner", "--json", "/x.zip"});
  ASSERT_EQ(parsed.error, "");
  const CheckOptions& o = parsed.options;
  EXPECT_EQ(o.config_path, "/c.cfg");
  EXPECT_EQ(o.work_base, "/w");
  EXPECT_EQ(o.bad_dir, "/bad");
  EXPECT_EQ(o.good_dir, "/good");
  EXPECT_EQ(o.log_path, "/z.log");
  EXPECT_TRUE(o.banner);
  EXPECT_TRUE(o.json);
}

TEST(CheckOptionsTest, ConfigurationAndWorkBaseFallBackThroughTheEnvironment) {
  struct Fallback {
    std::map<std::string, std::string> environment;
    std::vector<std::string> words;
    std::string config, work_base;
  };
  // The third case shows empty environment values falling through to the built-in defaults like
  // unset ones; the fourth shows command-line options winning over the environment.
  const std::vector<Fallback> cases = {
      {{}, {"/x"}, "/etc/zelmor/zelmor.cfg", "/tmp"},
      {{{"ZELMOR_CONFIG", "/e.cfg"}, {"TMPDIR", "/t"}}, {"/x"}, "/e.cfg", "/t"},
      {{{"ZELMOR_CONFIG", ""}, {"TMPDIR", ""}}, {"/x"}, "/etc/zelmor/zelmor.cfg", "/tmp"},
      {{{"ZELMOR_CONFIG", "/e.cfg"}, {"TMPDIR", "/t"}},
       {"--config", "/o.cfg", "--work-base", "/o", "/x"},
       "/o.cfg",
       "/o"},
  };
  for (const Fallback& c : cases) {
    const ParsedOptions parsed = Parse(c.words, c.environment);
    EXPECT_EQ(parsed.options.config_path, c.config);
    EXPECT_EQ(parsed.options.work_base, c.work_base);
  }
}

TEST(CheckOptionsTest, WatchTakesDirectoriesAndNeedsABadDirectory) {
  struct WatchCase {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> dirs;
    std::string error_part;  // empty: no error expected
  };
  // In the first case --bad-dir ends the list, so "/bad" is not watched; in "an upload beside it",
  // "/x.zip" comes before --watch and so is a file, which watch mode refuses.
  const std::vector<WatchCase> cases = {
      {"several directories up to the next option",
       {"--watch", "/up/a", "/up/b", "--bad-dir", "/bad"},
       {"/up/a", "/up/b"},
       ""},
      {"--watch=DIR and a state file",
       {"--bad-dir=/bad", "--watch=/up", "--state", "/var/lib/w"},
       {"/up"},
       ""},
      {"no bad directory", {"--watch", "/up"}, {}, "--watch needs --bad-dir"},
      {"an upload beside it",
       {"--bad-dir", "/bad", "/x.zip", "--watch", "/up"},
       {},
       "not uploads"},
      {"passing uploads are not moved",
       {"--watch", "/up", "--bad-dir", "/b", "--good-dir", "/g"},
       {},
       "--good-dir"},
      {"--state alone", {"--state", "/s", "/x.zip"}, {}, "--state goes with --watch"},
  };
  for (const WatchCase& c : cases) {
    const ParsedOptions parsed = Parse(c.words);
    if (c.error_part.empty()) {
      EXPECT_EQ(parsed.error, "") << c.what;
      EXPECT_EQ(parsed.options.watch_dirs, c.dirs) << c.what;
      // Words after --watch land in watch_dirs, never in files.
      EXPECT_TRUE(parsed.options.files.empty()) << c.what;
    } else {
      EXPECT_NE(parsed.error.find(c.error_part), std::string::npos)
          << c.what << ": " << parsed.error;
    }
  }
  // state_path is checked apart from the table, whose cases hold no field for it.
  EXPECT_EQ(Parse({"--bad-dir=/bad", "--watch=/up", "--state", "/var/lib/w"})
                .options.state_path,
            "/var/lib/w");
}

TEST(CheckOptionsTest, HelpAndVersionNeedNoFile) {
  // Neither word names a file, yet no error comes back, because help and version return before the
  // file check.
  for (const char* word : {"--help", "--version"}) {
    const ParsedOptions parsed = Parse({word});
    EXPECT_EQ(parsed.error, "") << word;
  }
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"--version"}).options.version);
}

}  // namespace
}  // namespace zelm
