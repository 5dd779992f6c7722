/*
 * Judges an upload by the year stamped on its file. DateYearNumber turns the configured DateYear
 * text into a number. DateTest opens the upload in the download directory, reads its packed DOS
 * date, and fails it when that year is at or before the configured one. Whatever the outcome,
 * DateTest then shows the date step and sends Ok or Bad to the caller and the ResultWindow.
 */
#include "tester/datetest.h"

#include "tester/display.h"
#include "tester/report.h"
#include "tester/upload_words.h"

namespace zelm {

std::optional<uint32_t> DateYearNumber(std::string_view date_year) {
  if (!date_year.empty() && date_year[0] == '+') date_year.remove_prefix(1);
  if (date_year.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : date_year) {
    if (c < '0' || c > '9') return std::nullopt;
    // Checked before multiplying, so the result stays below 2^32: 100000000 may still take one
    // digit (at most 1000000009), while anything larger stops.
    if (value > 100'000'000u) return std::nullopt;  // far beyond any DOS year
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

DateVerdict DateTest(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  DateVerdict verdict = DateVerdict::kPass;

  const std::string& name = t.Upload().name;
  FileHandle file = kInvalidHandle;
  // Elsewhere the name would open some other file and judge its date.
  if (EnterDownloadPath(t) != kDosOk ||
      fs.Open(InCurrentDirectory(name), OpenMode::kReadWrite, &file) != kDosOk) {
    // An upload that cannot be entered or opened keeps kPass; only this message marks it.
    t.services.screen.Write("File's Open ERREUR on :");
    t.services.screen.Write(name);
    t.services.screen.LineEnd();
  } else {
    uint16_t date = 0;
    uint16_t time = 0;
    const std::optional<uint32_t> year = DateYearNumber(s.config.DateYear);
    // A DateYear that is no number, or a date that cannot be read, also leaves kPass. With
    // DateYear 1990, a 1990 or earlier date fails and 1991 passes.
    if (fs.GetFileDateTime(file, &date, &time) == kDosOk && year &&
        DosDateYear(date) <= *year) {
      verdict = DateVerdict::kFail;
    }
  }
  IgnoreDosError(fs.Close(file));  // only read from

  Show(t, s.ExecutionWindow, "Testing For Date ...");
  ShowTestStep(t, kStepDate);
  if (verdict == DateVerdict::kPass) {
    SendToCaller(t, "Ok  !");
    SendCrLfToCaller(t);
    SendCrLfToCaller(t);
    Show(t, s.ResultWindow, "Ok !");
  } else {
    SendToCaller(t, "Bad  !");
    SendCrLfToCaller(t);
    SendCrLfToCaller(t);
    Show(t, s.ResultWindow, "Bad !");
  }
  ShowLineEnd(t, s.ResultWindow);
  ShowLineEnd(t, s.ResultWindow);
  return verdict;
}

}  // namespace zelm
