/*
 * Tests the outcome functions against worked tables: FinalVerdict, which weighs the pipeline's
 * verdict against where the private copy ended; ExitStatus, which ranks a run's results;
 * JsonString, which escapes names and reads bytes that are not valid UTF-8 as Latin-1; and the
 * three writers TextLine, JsonLine and Sentence, which must keep one upload on one line whatever
 * bytes its name holds. Most table loops tag a failure with the case's label or its expected text,
 * so a failing row names itself.
 */
#include "checker/outcome.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelm {
namespace {

// Reason and detail default to empty, so each case spells out only the fields it checks.
UploadVerdict V(VerdictKind kind, std::string reason = "", std::string detail = "") {
  return UploadVerdict{kind, std::move(reason), std::move(detail)};
}

TEST(FinalVerdictTest, PipelineVerdictCheckedAgainstWhereTheCopyEnded) {
  struct Case {
    const char* what;
    UploadVerdict pipeline;
    SnapshotPlace place;
    VerdictKind kind;
    std::string reason;
  };
  // Worked rows: a kPass whose copy ended in kBad or kGone becomes kUntested "inconsistent". A
  // kFail keeps its own reason wherever the copy lies, and gets "rejected" only when it came with
  // none.
  const std::vector<Case> cases = {
      {"no verdict, copy still there", V(VerdictKind::kNotJudged),
       SnapshotPlace::kDownload, VerdictKind::kPass, ""},
      {"no verdict, copy in bad", V(VerdictKind::kNotJudged), SnapshotPlace::kBad,
       VerdictKind::kFail, "rejected"},
      {"no verdict, copy gone", V(VerdictKind::kNotJudged), SnapshotPlace::kGone,
       VerdictKind::kUntested, "lost"},
      {"virus", V(VerdictKind::kFail, "virus", "x: Eicar FOUND"), SnapshotPlace::kBad,
       VerdictKind::kFail, "virus"},
      {"a fail is a fail wherever the copy is", V(VerdictKind::kFail, "date"),
       SnapshotPlace::kDownload, VerdictKind::kFail, "date"},
      {"a fail without reason", V(VerdictKind::kFail), SnapshotPlace::kBad,
       VerdictKind::kFail, "rejected"},
      {"a pass moved to bad is no pass", V(VerdictKind::kPass), SnapshotPlace::kBad,
       VerdictKind::kUntested, "inconsistent"},
      {"a pass whose copy vanished is no pass", V(VerdictKind::kPass),
       SnapshotPlace::kGone, VerdictKind::kUntested, "inconsistent"},
      {"untested stays untested", V(VerdictKind::kUntested, "unreadable"),
       SnapshotPlace::kDownload, VerdictKind::kUntested, "unreadable"},
  };
  for (const Case& c : cases) {
    const UploadVerdict v = FinalVerdict(c.pipeline, c.place);
    EXPECT_EQ(v.kind, c.kind) << c.what;
    EXPECT_EQ(v.reason, c.reason) << c.what;
  }
  // The loop compares only kind and reason, so this checks on its own that the detail comes
  // through unchanged.
  EXPECT_EQ(
      FinalVerdict(V(VerdictKind::kFail, "virus", "x: Eicar FOUND"), SnapshotPlace::kBad)
          .detail,
      "x: Eicar FOUND");
}

// The worst result decides whatever its position: untested gives 2 over fail's 1, and a non-empty
// trouble gives 2 even when the verdict is a pass.
TEST(ExitStatusTest, WorstOutcomeDecides) {
  const CheckResult pass{"a", V(VerdictKind::kPass), "", ""};
  const CheckResult fail{"b", V(VerdictKind::kFail, "virus"), "", ""};
  const CheckResult untested{"c", V(VerdictKind::kUntested, "unreadable"), "", ""};
  const CheckResult unmoved{"d", V(VerdictKind::kFail, "virus"), "", "not moved: EACCES"};
  const CheckResult pass_unmoved{"e", V(VerdictKind::kPass), "", "not moved: EACCES"};
  struct Case {
    std::vector<CheckResult> results;
    int status;
  };
  const std::vector<Case> cases = {
      {{pass}, 0},           {{pass, pass}, 0},     {{pass, fail}, 1},
      {{fail, pass}, 1},     {{pass, untested}, 2}, {{fail, untested}, 2},
      {{untested, fail}, 2}, {{unmoved}, 2},        {{pass_unmoved}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitStatus(c.results), c.status);
}

TEST(JsonStringTest, EscapesWhatJsonForbidsAndReadsBadBytesAsLatin1) {
  struct Case {
    std::string bytes, json;
  };
  const std::vector<Case> cases = {
      {"plain name.zip", "\"plain name.zip\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\r\ttab", "\"line\\nbreak\\r\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1b[31m\x7f", "\"\\u001b[31m\\u007f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"cp437 \x82t\xE9", "\"cp437 \\u0082t\\u00e9\""},
      {"overlong \xC0\xAF", "\"overlong \\u00c0\\u00af\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \\u00ed\\u00a0\\u0080\""},
      {"cut \xE2\x82", "\"cut \\u00e2\\u0082\""},
      {"too high \xF4\x90\x80\x80", "\"too high \\u00f4\\u0090\\u0080\\u0080\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.json;
}

// The name holds LF, a blank and brackets. TextLine shows the LF as \x0a, while JsonLine escapes
// it as \n; moved_to is set, so the JSON line carries that field as well.
TEST(OutputTest, OneLinePerUploadWhateverItsName) {
  const CheckResult fail{
      "/up/evil\nname [1].zip",
      V(VerdictKind::kFail, "virus", "U1.ZIP: Eicar-Test-Signature FOUND"),
      "/bad/evil\nname [1].zip", ""};
  EXPECT_EQ(
      TextLine(fail),
      "fail virus /up/evil\\x0aname [1].zip (U1.ZIP: Eicar-Test-Signature FOUND)\n");
  EXPECT_EQ(
      JsonLine(fail),
      "{\"file\":\"/up/evil\\nname [1].zip\",\"verdict\":\"fail\",\"reason\":\"virus\","
      "\"detail\":\"U1.ZIP: Eicar-Test-Signature FOUND\","
      "\"moved_to\":\"/bad/evil\\nname [1].zip\"}\n");
  const std::string sentence = Sentence(fail);
  // The sentence carries the detail and the escaped moved-to path, yet holds exactly one LF, its
  // own ending.
  EXPECT_EQ(std::count(sentence.begin(), sentence.end(), '\n'), 1) << sentence;
  EXPECT_NE(sentence.find("Eicar-Test-Signature FOUND"), std::string::npos);
  EXPECT_NE(sentence.find("moved to /bad/evil\\x0aname [1].zip"), std::string::npos);

  const CheckResult pass{"/up/ok.zip", V(VerdictKind::kPass), "", ""};
  // For a pass the reason shows as "-" with no bracketed detail. JSON keeps its empty reason and
  // detail fields but leaves out moved_to and error, since both are empty.
  EXPECT_EQ(TextLine(pass), "pass - /up/ok.zip\n");
  EXPECT_EQ(
      JsonLine(pass),
      "{\"file\":\"/up/ok.zip\",\"verdict\":\"pass\",\"reason\":\"\",\"detail\":\"\"}\n");
  EXPECT_EQ(Sentence(pass), "");

  const CheckResult untested{
      "/up/gone.zip", V(VerdictKind::kUntested, "unreadable", "no such file"), "", ""};
  EXPECT_EQ(Sentence(untested),
            "zelmcheck: /up/gone.zip could not be tested (unreadable): no such file\n");
  // Trouble on a pass still produces a sentence, and in JSON "error" comes last in the object.
  const CheckResult unmoved{"/up/ok.zip", V(VerdictKind::kPass), "", "not moved: denied"};
  EXPECT_EQ(Sentence(unmoved), "zelmcheck: /up/ok.zip: not moved: denied\n");
  EXPECT_NE(JsonLine(unmoved).find(",\"error\":\"not moved: denied\"}"),
            std::string::npos);
}

}  // namespace
}  // namespace zelm
