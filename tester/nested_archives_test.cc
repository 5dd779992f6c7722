/*
 * Runs the whole upload pipeline on GAME.ZIP and checks how LookInsideUnpacked and
 * ExtractByContent treat what the upload's extraction leaves in C:\WORK. NestedTest's runner
 * answer writes the planned files to disk and into examiner_ only when the upload itself is
 * extracted, so each test chooses the work tree by calling Unpacked beforehand. Unpackers narrows
 * the recorded calls to the archive programs, and the tests compare their order, arguments and
 * directories. The tests also check the verdict, log and report lines. Entries in examiner_.facts
 * and changes to look_.limits turn an inner archive into an encrypted, cut-short, volume,
 * device-name, too-deep or too-full case.
 */
#include "tester/nested_archives.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive/testing/archive_bytes.h"
#include "archive/testing/rar_bytes.h"
#include "platform/testing/fake_archive_examiner.h"
#include "tester/pipeline.h"
#include "tester/pipeline_test_support.h"

namespace zelm {
namespace {

using CallLines = std::vector<std::string>;

// A one-entry ZIP that serves both as the upload and as an inner archive; its only entry,
// README.TXT, is plain text.
const std::string kZip = testing::UnixZipBytes({{"README.TXT", "hello\n"}});
// The device-name listing of the upload, run in C:\UP; it comes first in every expected call list.
const std::string kListing =
    "unzip| -v GAME.ZIP clock$.* qemm386*.* emmxxx*.* com1.* com2.* aux.* prn.* con > "
    "NUL|C:\\UP hidden";

// The pipeline on GAME.ZIP with the archive examiner faked: the files the
// configured extraction leaves are the test's to set (in the fake, and on
// disk where the tester renames or makes directories).
class NestedTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    // Returns early so nothing below runs on a fixture whose base setup already failed fatally.
    if (HasFatalFailure()) return;
    // Routes the pipeline's look inside through look_, and so through examiner_.
    tester_->services.nested = &look_;
    AddUpload("GAME.ZIP", kZip);
    // The device-name listing finds nothing; everything else succeeds.
    results_["unzip"] = {11, 0};
    // The upload's extraction leaves the planned files, on disk and in the
    // examiner.
    runner_.answer = [this](const RecordedCall& call) {
      // Only the upload's own extraction matches. The listing names GAME.ZIP without C:\UP and
      // runs in C:\UP, and inner unpackers run in directories such as C:\WORK\INNER.ZIP~, so
      // neither of them plants files.
      if (call.text.find("C:\\UP\\GAME.ZIP") != std::string::npos &&
          call.snapshot.rfind("C:\\WORK", 0) == 0) {
        for (const auto& [relative, bytes] : planned_) {
          const std::string path = C("WORK/" + relative);
          // For "DATA/INNER.RAR" the slash is at 4, so WORK/DATA is made before the file is
          // written; top-level names skip this.
          const size_t slash = relative.rfind('/');
          if (slash != std::string::npos)
            MakeHostDirectory(C("WORK/" + relative.substr(0, slash)));
          WriteHostFile(path, bytes);
          // Keyed by the same host path that tests use for examiner_.facts, so a later facts entry
          // describes this very file.
          examiner_.files[path] = bytes;
        }
      }
      // After planting, the call still gets the answer configured in results_, so the extraction
      // reports its usual exit code.
      return Answer(call);
    };
  }

  // A file the upload's extraction is to leave in the work directory.
  void Unpacked(const std::string& relative, const std::string& bytes) {
    // A map, so a second plan for the same relative path replaces the first.
    planned_[relative] = bytes;
  }
  std::map<std::string, std::string> planned_;

  // Calls of programs other than the scanner, the move and the banner, as
  // "name|text|place".
  CallLines Unpackers() {
    CallLines out;
    for (const std::string& call : Calls()) {
      // Calls are "name|text|place", so a prefix test on the name drops the move, the scanner and
      // the pkzip banner.
      const bool other = call.rfind("mv|", 0) == 0 || call.rfind("clamscan|", 0) == 0 ||
                         call.rfind("(command)| pkzip", 0) == 0;
      if (!other) out.push_back(call);
    }
    return out;
  }

  // SetUp adds exactly one upload, so index 0 is GAME.ZIP, except after the list is cleared and
  // refilled in a test.
  const UploadVerdict& Verdict() { return state().UploadList[0].verdict; }

  FakeArchiveExaminer examiner_;
  // look_ is built from a reference to examiner_, so examiner_ must stay declared above it:
  // members are constructed in declaration order.
  NestedArchiveLook look_{examiner_, NestLimits{}};
};

// The RAR goes to bsdtar and the ZIP to unzip, each into its own name plus "~". README.TXT is not
// unpacked. The expectation puts DATA\INNER.RAR before INNER.ZIP.
TEST_F(NestedTest, ArchivesInsideGoToTheSlotsArchiverOrToBsdtarInADirectoryBesideThem) {
  Unpacked("INNER.ZIP", kZip);
  Unpacked("DATA/INNER.RAR", testing::RarBytes({{"A.TXT", "a"}}));
  Unpacked("README.TXT", "plain text\n");
  TestUploads(*tester_);

  EXPECT_EQ(Verdict().kind, VerdictKind::kPass) << Verdict().detail;
  EXPECT_EQ(Unpackers(),
            (CallLines{kListing, "unzip|  -o C:\\UP\\GAME.ZIP|C:\\WORK hidden",
                       "bsdtar| -x --no-same-owner --no-same-permissions -f "
                       "C:\\WORK\\DATA\\INNER.RAR|C:\\WORK\\DATA\\INNER.RAR~ hidden",
                       "unzip|  -o C:\\WORK\\INNER.ZIP|C:\\WORK\\INNER.ZIP~ hidden"}));
  // A passing upload leaves no NESTED line in the log.
  EXPECT_EQ(Log().find("NESTED"), std::string::npos);
}

// "MY GAME.ZIP" holds a space, so it is renamed to ~NEST1.ZIP and unpacked into ~NEST1.ZIP~. Index
// 2 follows the listing and the upload's extraction.
TEST_F(NestedTest, AnArchiveWhoseNameWouldSplitIsRenamedFirst) {
  Unpacked("MY GAME.ZIP", kZip);
  TestUploads(*tester_);

  EXPECT_EQ(Verdict().kind, VerdictKind::kPass) << Verdict().detail;
  ASSERT_EQ(Unpackers().size(), 3u);
  EXPECT_EQ(Unpackers()[2],
            "unzip|  -o C:\\WORK\\~NEST1.ZIP|C:\\WORK\\~NEST1.ZIP~ hidden");
}

struct ProblemCase {
  std::string what;
  ArchiveFacts facts;
  std::string reason;
  std::string detail;
};

// Lets gtest name a failing case by its what field.
std::ostream& operator<<(std::ostream& out, const ProblemCase& c) {
  return out << c.what;
}

// Builds recognised facts for the examiner. A false read_to_end sets problem to "truncated", which
// appears in parentheses in the detail. An empty encrypted string leaves encrypted_entry unset.
ArchiveFacts Facts(bool read_to_end, bool volume, std::string encrypted,
                   std::vector<std::string> names) {
  ArchiveFacts facts;
  facts.recognised = true;
  facts.read_to_end = read_to_end;
  facts.problem = read_to_end ? "" : "truncated";
  facts.volume = volume;
  if (!encrypted.empty()) facts.encrypted_entry = encrypted;
  facts.names = std::move(names);
  return facts;
}

class NestedProblem : public NestedTest,
                      public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(NestedProblem, FailsTheUploadWithItsReasonInTheVerdictTheLogAndTheReport) {
  const ProblemCase& c = GetParam();
  Unpacked("INNER.ZIP", kZip);
  // The bytes are still a valid ZIP; these facts alone decide the failure.
  examiner_.facts[C("WORK/INNER.ZIP")] = c.facts;
  TestUploads(*tester_);

  EXPECT_EQ(Verdict().kind, VerdictKind::kFail);
  EXPECT_EQ(Verdict().reason, c.reason);
  EXPECT_EQ(Verdict().detail, c.detail);
  // Nothing inside was unpacked; the archive failure path took over.
  EXPECT_EQ(Unpackers(),
            (CallLines{kListing, "unzip|  -o C:\\UP\\GAME.ZIP|C:\\WORK hidden"}));
  // Device names get their own wording; every other reason reads "not looked into".
  const std::string what =
      c.reason == "device" ? "device name inside, " : "not looked into, ";
  const std::string line =
      kStamp + "NESTED ARCHIVE, " + what + c.detail + " : GAME.ZIP < JOHN SMITH" + kCrLf;
  EXPECT_NE(Log().find(line), std::string::npos) << Log();
  EXPECT_NE(Report().find(line), std::string::npos) << Report();
  // The archive failure path also writes its usual report line with Err=1.
  EXPECT_NE(Report().find("GAME.ZIP < JOHN SMITH > Err=1"), std::string::npos)
      << Report();
  // The failed upload ends up in BAD.
  EXPECT_TRUE(HostExists(C("BAD/GAME.ZIP")));
}

// Encrypted details name archive/member. The cut-short detail carries the problem in parentheses.
// Device details give the entry's full path, here one directory down.
INSTANTIATE_TEST_SUITE_P(
    Reasons, NestedProblem,
    ::testing::Values(ProblemCase{"encrypted",
                                  Facts(true, false, "SECRET.EXE", {"SECRET.EXE"}),
                                  "archive", "encrypted member : INNER.ZIP/SECRET.EXE"},
                      ProblemCase{"cut short", Facts(false, false, "", {}), "archive",
                                  "cannot be read to its end : INNER.ZIP (truncated)"},
                      ProblemCase{"volume", Facts(true, true, "", {}), "archive",
                                  "volume of a multi-volume set : INNER.ZIP"},
                      ProblemCase{"device name",
                                  Facts(true, false, "", {"README.TXT", "GAME/AUX.TXT"}),
                                  "device", "INNER.ZIP/GAME/AUX.TXT"}));

TEST_F(NestedTest, NestingDeeperThanTheLimitFails) {
  // With depth 0, INNER.ZIP, one level below the upload, already exceeds the limit.
  look_.limits.depth = 0;
  Unpacked("INNER.ZIP", kZip);
  TestUploads(*tester_);
  EXPECT_EQ(Verdict().reason, "archive");
  EXPECT_EQ(Verdict().detail, "nested deeper than 0 levels : INNER.ZIP");
}

TEST_F(NestedTest, TooManyEntriesFail) {
  // Three names against a limit of 2 fail; the detail names the limit but not the archive.
  look_.limits.entries = 2;
  ArchiveFacts facts = Facts(true, false, "", {"A", "B", "C"});
  Unpacked("INNER.ZIP", kZip);
  examiner_.facts[C("WORK/INNER.ZIP")] = facts;
  TestUploads(*tester_);
  EXPECT_EQ(Verdict().detail, "more than 2 entries inside");
}

TEST_F(NestedTest, AnUnpackerThatFailsFailsTheUploadWithItsResult) {
  // bsdtar exits 1, and that exit code shows in the detail as "(bsdtar exit 1)".
  results_["bsdtar"] = {1};
  Unpacked("INNER.7Z",
           std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + std::string(24, '\0'));
  TestUploads(*tester_);
  EXPECT_EQ(Verdict().detail, "cannot be read to its end : INNER.7Z (bsdtar exit 1)");
  EXPECT_NE(Report().find("GAME.ZIP < JOHN SMITH > Err=1"), std::string::npos)
      << Report();
}

// The cut-out ZIP is written as SFX.ZIP inside SETUP.EXE~ and given to bsdtar, not unzip.
TEST_F(NestedTest, AProgramWithAnArchiveBehindItHasTheArchiveCutOutAndUnpacked) {
  std::string stub = "MZ";
  testing::PutLe(&stub, 64, 2);  // the image: 64 bytes
  testing::PutLe(&stub, 1, 2);
  stub.resize(64, '\0');
  Unpacked("SETUP.EXE", stub + kZip);
  TestUploads(*tester_);

  EXPECT_EQ(examiner_.files[C("WORK/SETUP.EXE~/SFX.ZIP")], kZip);
  ASSERT_EQ(Unpackers().size(), 3u);
  EXPECT_EQ(Unpackers()[2],
            "bsdtar| -x --no-same-owner --no-same-permissions -f "
            "C:\\WORK\\SETUP.EXE~\\SFX.ZIP|C:\\WORK\\SETUP.EXE~\\SFX.ZIP~ hidden");
}

// GAME.RAR replaces GAME.ZIP. Because the runner answer only plants files for GAME.ZIP, the
// examiner is given the RAR's bytes directly. bsdtar then unpacks the RAR straight into C:\WORK,
// with no listing before it.
TEST_F(NestedTest, AnUploadNoSlotTakesIsUnpackedByWhatItsBytesShow) {
  state().UploadList.clear();
  const std::string rar = testing::RarBytes({{"A.TXT", "a"}});
  AddUpload("GAME.RAR", rar);
  examiner_.files[C("UP/GAME.RAR")] = rar;
  TestUploads(*tester_);

  EXPECT_EQ(Unpackers(), CallLines{"bsdtar| -x --no-same-owner --no-same-permissions -f "
                                   "C:\\UP\\GAME.RAR|C:\\WORK hidden"});
}

}  // namespace
}  // namespace zelm
