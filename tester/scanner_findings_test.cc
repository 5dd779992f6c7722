#include "tester/scanner_findings.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

const FindingPaths kPaths{"/tmp/zelmcheck-Ab12Cd/work", "/tmp/zelmcheck-Ab12Cd/in/U2.ZIP",
                          "My Game (v2).zip"};

TEST(CallerFindingTest, NamesWhatTheCallerKnowsAndNeverThePrivateDirectory) {
  struct Case {
    std::string line, directory;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      // The walk: clamscan run in a directory of the work tree names each
      // file by its full path.
      {"/tmp/zelmcheck-Ab12Cd/work/GAME/EICAR.COM: Eicar-Test.UNOFFICIAL FOUND",
       "/tmp/zelmcheck-Ab12Cd/work/GAME", "GAME/EICAR.COM: Eicar-Test.UNOFFICIAL FOUND"},
      // Given a relative path, it names the file relative to where it ran.
      {"./EICAR.COM: Win.Test.EICAR_HDB-1 FOUND", "/tmp/zelmcheck-Ab12Cd/work/A B",
       "A B/EICAR.COM: Win.Test.EICAR_HDB-1 FOUND"},
      {"EICAR.COM: Eicar FOUND", "/tmp/zelmcheck-Ab12Cd/work", "EICAR.COM: Eicar FOUND"},
      // The whole-file scan names the copy: the caller knows the upload.
      {"/tmp/zelmcheck-Ab12Cd/in/U2.ZIP: Eicar FOUND", "/tmp/zelmcheck-Ab12Cd/in",
       "My Game (v2).zip: Eicar FOUND"},
      {"U2.ZIP: Eicar FOUND", "/tmp/zelmcheck-Ab12Cd/in",
       "My Game (v2).zip: Eicar FOUND"},
      // An entry's name may hold ": ", the finding's name does not.
      {"/tmp/zelmcheck-Ab12Cd/work/a: b.txt: Eicar FOUND", "/tmp/zelmcheck-Ab12Cd/work",
       "a: b.txt: Eicar FOUND"},
      // Anywhere else (another upload's copy, the work tree itself, a
      // directory only named like it): the finding without its path.
      {"/tmp/zelmcheck-Ab12Cd/in/U1.ZIP: Eicar FOUND", "/", "Eicar FOUND"},
      {"/tmp/zelmcheck-Ab12Cd/work: Eicar FOUND", "/", "Eicar FOUND"},
      {"/tmp/zelmcheck-Ab12Cd/workshop/X: Eicar FOUND", "/", "Eicar FOUND"},
      {"../../in/U1.ZIP: Eicar FOUND", "/tmp/zelmcheck-Ab12Cd/work/A", "Eicar FOUND"},
      // No finding at all.
      {"/tmp/zelmcheck-Ab12Cd/work/README.TXT: OK", "/", std::nullopt},
      {"Infected files: 1", "/", std::nullopt},
      {"X: FOUND", "/", std::nullopt},
      {" FOUND", "/", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> named = CallerFinding(c.line, c.directory, kPaths);
    EXPECT_EQ(named, c.expected) << c.line;
    if (named) {
      EXPECT_EQ(named->find("zelmcheck-"), std::string::npos) << *named;
    }
  }
}

TEST(FindingLinesTest, KeepsOnlyFindingsWhateverTheChunksAndBounded) {
  FindingLines lines;
  const std::string output =
      "/w/README.TXT: OK\r\n/w/EICAR.COM: Eicar FOUND\r\n\n----------- SCAN SUMMARY\n"
      "Infected files: 1\n/w/LAST.COM: Other FOUND";
  // Byte by byte, as a pipe may hand it over.
  for (char c : output) lines.ChildWrote(std::string_view(&c, 1));
  EXPECT_EQ(lines.Take(), (std::vector<std::string>{"/w/EICAR.COM: Eicar FOUND",
                                                    "/w/LAST.COM: Other FOUND"}));
  EXPECT_EQ(lines.Take(), std::vector<std::string>{}) << "taken once";

  // A scanner that lists a million files, or one endless line, keeps at most
  // kMostFindings lines of at most kLongestFindingLine bytes.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "/w/F" + std::to_string(i) + ": Eicar FOUND\n";
  many += std::string(100000, 'x') + " FOUND\n";
  lines.ChildWrote(many);
  const std::vector<std::string> kept = lines.Take();
  ASSERT_EQ(kept.size(), kMostFindings);
  EXPECT_EQ(kept.front(), "/w/F0: Eicar FOUND");
  lines.ChildWrote(std::string(100000, 'x') + " FOUND\n/w/A: B FOUND\n");
  EXPECT_EQ(lines.Take(), std::vector<std::string>{"/w/A: B FOUND"});
}

}  // namespace
}  // namespace zelm
