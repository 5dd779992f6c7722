// The built zelmor on a temporary board with the real unzip, arj, lhasa,
// clamscan and mv: archives made by zip, arj and jlha with entries named
// like DOS devices, in every case and inside a folder, each judged by what
// it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"
#include "tester/integration_board_test_support.h"

namespace zelm {
namespace {

using board::Board;
using board::CallerPart;
using board::LinesAbout;
using Lines = std::vector<std::string>;

// Bare and with an extension; the memory managers' drivers by their names.
const std::vector<std::string> kDeviceNames = {
    "CON", "CON.TXT", "PRN", "AUX.DAT", "NUL", "COM1", "COM2.LOG", "COM3", "COM4", "LPT1",
    "LPT2.OUT", "LPT3", "CLOCK$", "CLOCK$.SYS", "QEMM386.SYS", "EMMXXXX0",
    // As DOS reads them: trailing blanks and dots dropped, a trailing colon
    // naming the device.
    "CON ", "AUX:", "PRN ", "COM1:", "NUL.TXT "};
// Close to device names without being any.
const std::vector<std::string> kCleanNames = {"CONFIG.SYS", "ICON",     "COM5",
                                              "NULL.TXT",   "LPT4.DOC", "CONS/AUXX"};

const std::string kAllOk =
    "Testing Archive File for Scratch ....   Ok  !\r\n"
    "Testing Archive File Integrity ......   Ok  !\r\n"
    "Scanning Archive File for Viruses ...   Ok  !\r\n"
    "Testing Archive File for Valid Date ... Ok  !\r\n\r\n";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct DeviceCase {
  std::string upload;
  std::string entry;
};

// An archive of `kind` made by its own archiver in the download directory,
// holding README.TXT and the entries given (paths with /).
void MakeArchive(Board& b, const std::string& kind, const std::string& upload,
                 const std::vector<std::string>& entries) {
  const std::string source = b.Path("src-" + upload);
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  std::vector<std::string> words;
  if (kind == "ZIP") words = {"zip", "-q"};
  if (kind == "ARJ") words = {"arj", "a", "-y"};
  if (kind == "LZH") words = {"jlha", "a"};
  words.push_back(b.Path("UP/" + upload));
  WriteHostFile(source + "/README.TXT", "hello\n");
  words.push_back("README.TXT");
  for (const std::string& entry : entries) {
    const size_t slash = entry.rfind('/');
    if (slash != std::string::npos)
      mkdir((source + "/" + entry.substr(0, slash)).c_str(), 0755);
    WriteHostFile(source + "/" + entry, "device\n");
    words.push_back(entry);
  }
  ASSERT_EQ(board::RunTool(source, words), 0) << upload;
}

class DeviceEntriesOnABoard : public ::testing::TestWithParam<std::string> {
 protected:
  // Where an upload ended: "GOOD", "BAD" or "UP".
  std::string Place(const std::string& upload) {
    std::string place;
    for (const char* dir : {"UP", "GOOD", "BAD"}) {
      if (HostExists(b_.Path(std::string(dir) + "/" + upload))) place += dir;
    }
    return place;
  }

  Board b_;
};

// Every device name x upper and lower case x at the top and in a folder
// fails, whatever the lister made of it; clean archives of the kind, before
// and after them, pass; the run goes on to the end with the work directory
// empty.
TEST_P(DeviceEntriesOnABoard, EveryDeviceNamedEntryFailsAndCleanArchivesPass) {
  const std::string kind = GetParam();
  std::vector<DeviceCase> devices;
  std::vector<std::string> uploads, clean;
  auto add_clean = [&](const std::string& upload, bool in_lower_case) {
    std::vector<std::string> names = kCleanNames;
    if (in_lower_case) {
      for (std::string& name : names) name = Lower(name);
    }
    MakeArchive(b_, kind, upload, names);
    uploads.push_back(upload);
    clean.push_back(upload);
  };
  add_clean("CLEAN1." + kind, false);
  for (size_t i = 0; i < kDeviceNames.size(); ++i) {
    for (const bool lower : {false, true}) {
      for (const bool folder : {false, true}) {
        const std::string name = lower ? Lower(kDeviceNames[i]) : kDeviceNames[i];
        const std::string entry = folder ? "DATA/" + name : name;
        const std::string upload = "D" + std::to_string(i) + (lower ? "L" : "U") +
                                   (folder ? "F" : "T") + "." + kind;
        MakeArchive(b_, kind, upload, {entry});
        if (HasFatalFailure()) return;
        devices.push_back({upload, entry});
        uploads.push_back(upload);
      }
    }
  }
  add_clean("CLEAN2." + kind, true);

  ASSERT_EQ(b_.Run(uploads), 0);
  const std::string caller = b_.Caller(), log = b_.Log(), report = b_.Report();

  for (const DeviceCase& c : devices) {
    SCOPED_TRACE(c.upload + " holding " + c.entry);
    EXPECT_EQ(Place(c.upload), "BAD");
    const std::string bad_at_once =
        "Processing : " + c.upload + "\r\n" +
        "Testing Archive File for Scratch ....   Bad !\r\n\r\n";
    EXPECT_TRUE(CallerPart(caller, c.upload).starts_with(bad_at_once));
    // The device problem first; then, in the log, the reception and the
    // archive-failure line that a device failure leads to.
    const Lines reported = LinesAbout(report, c.upload);
    EXPECT_EQ(reported.empty() ? "" : reported.front(),
              "Device Test problem: " + c.upload + " < JOHN SMITH > Err=0");
    const Lines logged = LinesAbout(log, c.upload);
    EXPECT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged.empty() ? "" : logged.front(),
              "RECEIVING : " + c.upload + " BY JOHN SMITH");
    if (logged.size() == 2) {
      EXPECT_TRUE(logged[1].starts_with(c.upload) && logged[1].ends_with(" Err=1"))
          << logged[1];
    }
  }
  for (const std::string& upload : clean) {
    SCOPED_TRACE(upload);
    EXPECT_EQ(Place(upload), "GOOD");
    EXPECT_EQ(CallerPart(caller, upload), "Processing : " + upload + "\r\n" + kAllOk);
    EXPECT_EQ(LinesAbout(report, upload), Lines{});
  }
  EXPECT_EQ(b_.Tree("UP"), Lines{});
  EXPECT_EQ(b_.Tree("WORK"), Lines{});
  EXPECT_EQ(b_.Tree("OUTSIDE"), Lines{"KEEP.TXT"});
  EXPECT_NE(caller.find("\r\nZELMOR is done ...\r\n\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeviceEntriesOnABoard,
                         ::testing::Values("ZIP", "ARJ", "LZH"));

// Archives no archiver of ours would make: the names unzip and arj unpack
// are the ones that count.
TEST(DeviceEntriesByHand, TheNamesTheArchiversUnpackAreChecked) {
  Board b;
  // unzip goes by the central directory; the local header names a safe file.
  WriteHostFile(b.Path("UP/CENTRAL.ZIP"), testing::ZipBytes({{"README.TXT", "README.TXT"},
                                                             {"DATA/XYZ", "DATA/CON"}}));
  // arj finds an archive behind a self-extracting program.
  const std::string source = b.Path("src");
  ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
  WriteHostFile(source + "/PRN", "device\n");
  ASSERT_EQ(board::RunTool(source, {"arj", "a", "-y", b.Path("src/X.ARJ"), "PRN"}), 0);
  WriteHostFile(b.Path("UP/SFX.ARJ"),
                "MZ" + std::string(4000, 'x') + ReadHostFile(b.Path("src/X.ARJ")));
  // unzip unpacks under the Unicode path field's name when its CRC fits the
  // header's name; blanks and a colon after the device's name.
  WriteHostFile(b.Path("UP/UNICODE.ZIP"),
                testing::ZipBytes({{"README.TXT", "README.TXT"},
                                   {"SAFE.TXT", "SAFE.TXT", "DATA/con "}}));
  WriteHostFile(b.Path("UP/COLON.ZIP"),
                testing::ZipBytes({{"README.TXT", "README.TXT"}, {"nul.txt ", "aux:"}}));
  // A sound archive of each kind made by hand too, after them.
  WriteHostFile(b.Path("UP/SOUND.ZIP"), testing::ZipBytes({{"README.TXT", "README.TXT"},
                                                           {"DATA/XYZ", "DATA/XYZ"}}));

  ASSERT_EQ(b.Run({"CENTRAL.ZIP", "SFX.ARJ", "UNICODE.ZIP", "COLON.ZIP", "SOUND.ZIP"}),
            0);
  const std::string report = b.Report();
  for (const std::string upload :
       {"CENTRAL.ZIP", "SFX.ARJ", "UNICODE.ZIP", "COLON.ZIP"}) {
    EXPECT_TRUE(HostExists(b.Path("BAD/" + upload))) << upload;
    EXPECT_EQ(LinesAbout(report, upload).at(0),
              "Device Test problem: " + upload + " < JOHN SMITH > Err=0");
  }
  EXPECT_TRUE(HostExists(b.Path("GOOD/SOUND.ZIP")));
  EXPECT_EQ(b.Tree("WORK"), Lines{});
}

}  // namespace
}  // namespace zelm
