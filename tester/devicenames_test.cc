/*
 * Exercises the device-name step two ways. DeviceNameTest is the pipeline step: it judges, moves a
 * failing upload to BAD, reports it and shows Ok or Bad. JudgeDeviceNames only lists and reads
 * entries. PipelineTest supplies fake program results keyed by program name through results_, a
 * host file tree reached through C(), and readers of the report, log, caller text and window
 * lines. Listing results and archive bytes are set per case, so each test checks the verdict
 * together with what moved and what was said. Where one upload list holds several uploads,
 * CurrentUpload picks which one the step judges.
 */
#include "tester/devicenames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"
#include "platform/testing/fake_archive_entries.h"
#include "tester/pipeline.h"
#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

// One listing case: the upload's suffix picks the lister, listing_result is the exit the fake
// lister returns, and verdict is the step's return, 0 for pass and 1 for fail.
struct ListingCase {
  std::string upload;
  uint16_t listing_result;
  uint16_t verdict;
};

// Lets gtest name each parameter in failure messages, for example GAME.ZIP listing 65535.
std::ostream& operator<<(std::ostream& out, const ListingCase& c) {
  return out << c.upload << " listing " << c.listing_result;
}

class DeviceNameRules : public PipelineTest,
                        public ::testing::WithParamInterface<ListingCase> {};

// unzip ends with 11 when no entry matches, arj with 1; anything else,
// a match (0) or a listing that did not start, fails.
TEST_P(DeviceNameRules, OnlyTheListersNothingFoundResultPasses) {
  const ListingCase& c = GetParam();
  AddUpload(c.upload);
  // Both listers get the same result, so only the suffix decides which one counts; for GAME.ARJ
  // the value 11, which passes a ZIP, must still fail.
  results_["unzip"] = results_["arj"] = {c.listing_result};
  EXPECT_EQ(DeviceNameTest(*tester_), c.verdict);
  // A failure must also move the upload to BAD and a pass must leave it in place, so moved must
  // equal verdict 1.
  const bool moved = HostExists(C("BAD/" + c.upload));
  EXPECT_EQ(moved, c.verdict == 1);
}

// Each suffix is tried with its own pass value, the other lister's pass value, 0 and high values
// up to 65535, the largest uint16_t; only 11 for ZIP and 1 for ARJ pass.
INSTANTIATE_TEST_SUITE_P(
    Listings, DeviceNameRules,
    ::testing::Values(ListingCase{"GAME.ZIP", 11, 0}, ListingCase{"GAME.ZIP", 0, 1},
                      ListingCase{"GAME.ZIP", 1, 1}, ListingCase{"GAME.ZIP", 9, 1},
                      ListingCase{"GAME.ZIP", 65535, 1}, ListingCase{"GAME.ARJ", 1, 0},
                      ListingCase{"GAME.ARJ", 0, 1}, ListingCase{"GAME.ARJ", 11, 1},
                      ListingCase{"GAME.ARJ", 65535, 1}));

// bytes are written as the upload's content; device_entry is the entry name the verdict's detail
// must carry.
struct EntryCase {
  std::string upload;
  std::string bytes;
  std::string device_entry;  // empty when the upload passes
};

std::ostream& operator<<(std::ostream& out, const EntryCase& c) {
  return out << c.upload << " " << (c.device_entry.empty() ? "clean" : c.device_entry);
}

class DeviceEntryRules : public PipelineTest,
                         public ::testing::WithParamInterface<EntryCase> {};

// The listers find nothing (they miss these names on Linux); the entries
// read from the archive decide.
TEST_P(DeviceEntryRules, ADeviceNamedEntryFailsTheUploadAndIsNamedInItsVerdict) {
  const EntryCase& c = GetParam();
  AddUpload(c.upload, c.bytes);
  // Both listers are set to their pass values, so any failure here comes from the entries read
  // from the archive bytes.
  results_["unzip"] = {11};
  results_["arj"] = {1};
  const bool fails = !c.device_entry.empty();
  EXPECT_EQ(DeviceNameTest(*tester_), fails ? 1 : 0);
  EXPECT_EQ(HostExists(C("BAD/" + c.upload)), fails);
  // The verdict is read from the last upload in the list, the one AddUpload just placed.
  const UploadVerdict& verdict = state().UploadList.back().verdict;
  EXPECT_EQ(verdict.reason, fails ? "device" : "");
  EXPECT_EQ(verdict.detail, c.device_entry);
  // Err is the result of the move to BAD, 0 here, not the listing's exit.
  EXPECT_EQ(Report(), fails ? kStamp + "Device Test problem: " + c.upload +
                                  " < JOHN SMITH > Err=0" + kCrLf
                            : "");
  // A failure sends Bad followed by an extra line end; a pass sends Ok with a single one.
  EXPECT_EQ(Sent(), fails ? "  Bad !\r\n\r\n" : "  Ok  !\r\n");
}

// The first matching entry in order is named: in the ARJ case CLOCK$ comes before NUL, so detail
// is CLOCK$. Case is ignored and a name inside a directory still matches, so DATA/con.txt and
// Emmxxxx0 fail. CONFIG.SYS passes because con has no wildcard and so needs the whole base name.
INSTANTIATE_TEST_SUITE_P(
    Entries, DeviceEntryRules,
    ::testing::Values(
        EntryCase{"GAME.ZIP",
                  testing::ZipBytes({{"README.TXT", "README.TXT"},
                                     {"DATA/con.txt", "DATA/con.txt"}}),
                  "DATA/con.txt"},
        EntryCase{"GAME.ZIP", testing::ZipBytes({{"README.TXT", "README.TXT"}}), ""},
        EntryCase{"GAME.ARJ", testing::ArjBytes({"README.TXT", "CLOCK$", "NUL"}),
                  "CLOCK$"},
        EntryCase{"GAME.ARJ", testing::ArjBytes({"README.TXT", "CONFIG.SYS"}), ""},
        // No lister runs for LZH; the entries alone decide.
        EntryCase{"GAME.LZH", testing::LzhBytes({"A.TXT", "Emmxxxx0"}), "Emmxxxx0"},
        EntryCase{"GAME.LZH", testing::LzhBytes({"A.TXT"}), ""},
        // Entries that cannot be read add nothing; nor are ARC entries read.
        EntryCase{"GAME.ZIP", "not a zip", ""}, EntryCase{"GAME.ARJ", "not an arj", ""},
        EntryCase{"GAME.LZH", "not an lzh", ""},
        EntryCase{"GAME.ARC", testing::ZipBytes({{"CON", "CON"}}), ""}));

using DeviceNameTestSteps = PipelineTest;

// Host names differ in case where DOS names would not: the upload judged is
// the file of that very name.
TEST_F(DeviceNameTestSteps, TheEntriesReadAreThoseOfTheUploadsOwnFile) {
  // Two host files whose names differ from the upload's only in case hold a CON entry and a clean
  // one. The pass shows the step read game.arj itself and not GAME.ARJ.
  WriteHostFile(C("UP/GAME.ARJ"), testing::ArjBytes({"CON"}));
  WriteHostFile(C("UP/Game.arj"), testing::ArjBytes({"README.TXT"}));
  AddUpload("game.arj", testing::ArjBytes({"README.TXT"}));
  state().UploadList.back().suffix = "ARJ";  // as the pipeline leaves it
  results_["arj"] = {1};
  EXPECT_EQ(DeviceNameTest(*tester_), 0);
}

// The ARJ upload's entries are clean, so its failed listing is named by the exit. The ZIP holds
// CON, so the entry name is chosen over the listing result.
TEST_F(DeviceNameTestSteps, AFailedListingNamesTheEntryWhenOneIsReadElseTheResult) {
  AddUpload("GAME.ARJ", testing::ArjBytes({"README.TXT"}));
  AddUpload("GAME.ZIP",
            testing::ZipBytes({{"README.TXT", "README.TXT"}, {"CON", "CON"}}));
  results_["arj"] = {0};
  results_["unzip"] = {0};
  // Both uploads share one list; CurrentUpload picks which one each call judges.
  state().CurrentUpload = 0;
  EXPECT_EQ(DeviceNameTest(*tester_), 1);
  state().CurrentUpload = 1;
  EXPECT_EQ(DeviceNameTest(*tester_), 1);
  EXPECT_EQ(state().UploadList[0].verdict.reason, "device");
  EXPECT_EQ(state().UploadList[0].verdict.detail, "listing exit 0");
  EXPECT_EQ(state().UploadList[1].verdict.reason, "device");
  EXPECT_EQ(state().UploadList[1].verdict.detail, "CON");
}

TEST_F(DeviceNameTestSteps, PassShowsAndSendsOk) {
  AddUpload("GAME.ZIP");
  results_["unzip"] = {11};
  EXPECT_EQ(DeviceNameTest(*tester_), 0);
  EXPECT_EQ(Sent(), "  Ok  !\r\n");
  EXPECT_EQ(Lines("ResultWindow"), std::vector<std::string>{"  Ok !"});
  // After a pass, LastResult still holds the listing's exit word.
  EXPECT_EQ(state().LastResult, 11);
}

TEST_F(DeviceNameTestSteps, FailureMovesReportsWithTheMovesResultAndSaysBad) {
  AddUpload("GAME.ZIP");
  results_["unzip"] = {0};
  EXPECT_EQ(DeviceNameTest(*tester_), 1);
  // The last program run is the move to BAD, after the listing.
  EXPECT_EQ(Calls().back(), "mv| C:\\UP\\GAME.ZIP C:\\BAD -f|C:\\UP hidden");
  EXPECT_EQ(Report(),
            kStamp + "Device Test problem: GAME.ZIP < JOHN SMITH > Err=0" + kCrLf);
  EXPECT_EQ(Sent(), "  Bad !\r\n\r\n");
  EXPECT_EQ(Lines("ResultWindow"), (std::vector<std::string>{"  Bad !", ""}));
  // The move's command line with a single line end after it; the listing
  // itself is not shown.
  EXPECT_EQ(Lines("ExecutionWindow"),
            (std::vector<std::string>{"", "mv C:\\UP\\GAME.ZIP C:\\BAD -f"}));
}

// None of these kinds starts a program, yet each still sends Ok: three Oks in all.
TEST_F(DeviceNameTestSteps, OtherKindsPassAtOnceWithoutAProgram) {
  for (const char* name : {"GAME.LZH", "GAME.ARC", "GAME.TXT"}) {
    state().UploadList.clear();
    AddUpload(name);
    EXPECT_EQ(DeviceNameTest(*tester_), 0) << name;
  }
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Sent(), "  Ok  !\r\n  Ok  !\r\n  Ok  !\r\n");
}

// Slots 2 and 3 both carry ZIP. The first of them, slot 2, wins, and its whole program path is run
// and kept in ToolProgram.
TEST_F(DeviceNameTestSteps, TheWholeProgramNameOfTheFirstSlotOfTheKindLists) {
  state().config.ArchiverSuffix = {"LZH", "ZIP", "ZIP", "ARC"};
  state().config.ArchiverProgram = {"lhasa", "C:\\ARCHIVE\\UNPACKER\\UNZIP", "other",
                                    "arc"};
  AddUpload("GAME.ZIP");
  results_["C:\\ARCHIVE\\UNPACKER\\UNZIP"] = {11};
  EXPECT_EQ(DeviceNameTest(*tester_), 0);
  ASSERT_EQ(runner_.calls().size(), 1u);
  EXPECT_EQ(runner_.calls()[0].name, "C:\\ARCHIVE\\UNPACKER\\UNZIP");
  EXPECT_EQ(state().ToolProgram, "C:\\ARCHIVE\\UNPACKER\\UNZIP");
}

// No slot carries ZIP, so nothing is asked; the step returns 1 without running, sending or moving
// anything.
TEST_F(DeviceNameTestSteps, NoSlotOfTheKindFailsWithNothingShownOrMoved) {
  state().config.ArchiverSuffix = {"LZH", "ARJ", "ARC", ""};
  AddUpload("GAME.ZIP");
  EXPECT_EQ(DeviceNameTest(*tester_), 1);
  EXPECT_TRUE(runner_.calls().empty());
  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(HostExists(C("UP/GAME.ZIP")));
}

// The step asks the tester's lister for the entries and only judges: it
// neither moves nor reports; the pipeline does.
TEST_F(DeviceNameTestSteps, TheStepReadsEntriesThroughTheListerAndActsOnNothing) {
  // in_table false gives the fake entry lister no entries for the file, which JudgeDeviceNames
  // notes as unreadable.
  struct Case {
    const char* what;
    bool in_table;
    std::vector<std::string> entries;
    uint16_t listing;
    DeviceNameVerdict verdict;
    std::string device_entry;
    bool unreadable;
  };
  const std::vector<Case> cases = {
      {"clean", true, {"README.TXT"}, 11, DeviceNameVerdict::kPass, "", false},
      {"a device entry",
       true,
       {"README.TXT", "DATA/Nul.txt"},
       11,
       DeviceNameVerdict::kFail,
       "DATA/Nul.txt",
       false},
      {"unreadable, listing fails", false, {}, 9, DeviceNameVerdict::kFail, "", true},
      {"unreadable, listing passes", false, {}, 11, DeviceNameVerdict::kPass, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeArchiveEntryLister lister;
    if (c.in_table) lister.Set("C:\\UP", "GAME.ZIP", c.entries);
    // This Tester is built on the shared state but with this case's lister, so the entries come
    // from the fake and not from the host bytes.
    Tester t{state(), TesterServices{*fs_, *screen_, console_, *caller_, runner_, clock_,
                                     *fileutil_, lister}};
    t.state.UploadList = {UploadEntry{"GAME.ZIP", "ZIP", {}}};
    // The host file holds bytes that no real reader accepts, so only the fake lister can supply
    // entries.
    WriteHostFile(C("UP/GAME.ZIP"), "bytes no lister of the host reads");
    results_["unzip"] = {c.listing};
    EXPECT_EQ(JudgeDeviceNames(t), c.verdict);
    // The lister is asked exactly once, with the upload's full DOS path.
    EXPECT_EQ(lister.asked(), std::vector<std::string>{"C:\\UP\\GAME.ZIP"});
    EXPECT_EQ(t.Upload().notes.device_entry, c.device_entry);
    EXPECT_EQ(t.Upload().notes.entries_unreadable, c.unreadable);
    // The listing's exit is kept in the notes even when the entries decide; the unreadable case
    // with exit 11 passes, so unreadable entries alone do not fail.
    EXPECT_EQ(t.Upload().notes.listing_exit, std::optional<uint16_t>(c.listing));
    EXPECT_TRUE(HostExists(C("UP/GAME.ZIP")));
    EXPECT_EQ(Report(), "");
    EXPECT_EQ(Sent(), "");
  }
}

// A listing that cannot read the archive, of an archive whose entries cannot
// be read either, fails it as damaged: the usual move, report and texts, and
// one more log line. A listing that found a name (0) stays a device failure.
TEST_F(DeviceNameTestSteps, AnUnreadableArchiveIsDamagedNotDeviceNamed) {
  // Both files hold a ZIP signature with nothing valid after it, so neither one's entries can be
  // read and the listing alone decides.
  AddUpload("CUT.ZIP", "PK\x03\x04 cut short");
  AddUpload("FOUND.ZIP", "PK\x03\x04 cut short");
  // The fake unzip returns 9 on its first run and 0 on its second, matching the order of the two
  // calls below.
  results_["unzip"] = {9, 0};
  state().CurrentUpload = 0;
  EXPECT_EQ(DeviceNameTest(*tester_), 1);
  state().CurrentUpload = 1;
  EXPECT_EQ(DeviceNameTest(*tester_), 1);
  // Exit 9 with unreadable entries is judged damaged, with reason archive; exit 0 keeps reason
  // device, and only the damaged upload adds a log line.
  EXPECT_EQ(state().UploadList[0].verdict.reason, "archive");
  EXPECT_EQ(state().UploadList[0].verdict.detail, "listing exit 9");
  EXPECT_EQ(state().UploadList[1].verdict.reason, "device");
  EXPECT_EQ(Log(),
            kStamp + "CUT.ZIP: archive damaged, listing exit 9 < JOHN SMITH" + kCrLf);
  // Both reasons produce the same report wording.
  EXPECT_EQ(Report(), kStamp + "Device Test problem: CUT.ZIP < JOHN SMITH > Err=0" +
                          kCrLf + kStamp +
                          "Device Test problem: FOUND.ZIP < JOHN SMITH > Err=0" + kCrLf);
  EXPECT_EQ(Sent(), "  Bad !\r\n\r\n  Bad !\r\n\r\n");
}

// Checks the pattern text's shape: 66 bytes in all, a leading blank, and the redirection words at
// the end.
TEST(DeviceNamePatternsTest, BeginsWithABlankAndEndsWithTheTwoPlainWords) {
  EXPECT_EQ(DeviceNamePatterns.size(), 66u);
  EXPECT_EQ(DeviceNamePatterns.front(), ' ');
  EXPECT_TRUE(DeviceNamePatterns.ends_with(" con > NUL"));
}

}  // namespace
}  // namespace zelm
