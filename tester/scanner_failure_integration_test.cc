// The built zelmor with scanners that judge nothing (missing, on no mapped
// drive, clamscan without a database) and archives no listing can read: the
// usual lines stay, and one more log line says what really happened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;
using board::LinesAbout;
using Lines = std::vector<std::string>;

std::string Received(const std::string& upload) {
  return "RECEIVING : " + upload + " BY JOHN SMITH";
}

struct ScannerCase {
  std::string what;
  std::string program, options;
  std::string said;  // the log's extra words
};

TEST(ScannerFailures, TheLogSaysWhatHappenedBesideTheScanError) {
  const std::vector<ScannerCase> cases = {
      {"missing", "C:\\BIN\\NOSCAN", "", "scanner not found"},
      {"on no mapped drive", "Q:\\CLAMSCAN", "", "scanner not found"},
      {"clamscan without a database", "clamscan", " -d C:\\BBS\\NODB",
       "scanner failed, exit 2"},
      {"a finding", "clamscan", " -d C:\\BBS\\eicar.hdb",
       "EICAR.COM: Eicar-Test-Signature.UNOFFICIAL FOUND"},
  };
  for (const ScannerCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    ASSERT_EQ(mkdir(b.Path("BBS/NODB").c_str(), 0755), 0);
    std::vector<std::string> config = board::StandardConfiguration();
    config[ConfigLine("ScannerProgram")] = c.program;
    config[ConfigLine("ScannerOptions")] = c.options;
    b.Configure(config);
    board::WriteZip(b.Path("UP/GAME.ZIP"),
                    {{"README.TXT", "hello\n"}, {"EICAR.COM", board::kEicar}});
    ASSERT_EQ(b.Run({"GAME.ZIP"}), 0);
    EXPECT_TRUE(HostExists(b.Path("BAD/GAME.ZIP")));
    EXPECT_EQ(LinesAbout(b.Log(), "GAME.ZIP"),
              (Lines{Received("GAME.ZIP"), "SCAN Error on GAME.ZIP <> JOHN SMITH",
                     "GAME.ZIP: " + c.said + " < JOHN SMITH"}));
    EXPECT_EQ(LinesAbout(ReadHostFile(b.Path("BBS/REPORT.TXT")), "GAME.ZIP"),
              Lines{"Scanner problem: GAME.ZIP < JOHN SMITH > Err=0"});
  }
}

// A truncated ZIP and a file that is no ZIP make unzip's listing end with 9:
// the device test fails them as it always did, and the log adds that the
// archive is damaged.
TEST(DamagedArchives, TheLogSaysTheArchiveIsDamaged) {
  Board b;
  board::WriteZip(b.Path("UP/CUT.ZIP"), {{"README.TXT", std::string(4096, 'x')}});
  const std::string whole = ReadHostFile(b.Path("UP/CUT.ZIP"));
  WriteHostFile(b.Path("UP/CUT.ZIP"), whole.substr(0, whole.size() / 2));
  WriteHostFile(b.Path("UP/TEXT.ZIP"), "no archive at all\n");
  ASSERT_EQ(b.Run({"CUT.ZIP", "TEXT.ZIP"}), 0);
  for (const std::string upload : {"CUT.ZIP", "TEXT.ZIP"}) {
    EXPECT_TRUE(HostExists(b.Path("BAD/" + upload))) << upload;
    const Lines lines = LinesAbout(b.Log(), upload);
    ASSERT_GE(lines.size(), 2u) << upload;
    EXPECT_EQ(lines[1], upload + ": archive damaged, listing exit 9 < JOHN SMITH");
    EXPECT_EQ(LinesAbout(ReadHostFile(b.Path("BBS/REPORT.TXT")), upload).front(),
              "Device Test problem: " + upload + " < JOHN SMITH > Err=0");
  }
}

}  // namespace
}  // namespace zelm
