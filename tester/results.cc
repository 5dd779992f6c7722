/*
 * Builds what the windows, the caller and the log are told when an archiver's exit code or the
 * scanner objects to an upload. ArchiverResultTexts picks four reason texts by suffix and exit
 * code. ShowArchiverResult shows them, adds the Bad mark and, for ZIP, a "Please Verify" line,
 * then calls LogArchiverResult to write one log line. Every log line goes through AppendLogLine,
 * which returns to the start place, opens the file with OpenForAdding, writes the stamp, the
 * LogText-filtered text and CR LF, then closes the file.
 */
#include "tester/results.h"

#include <string>

#include "tester/display.h"
#include "tester/report.h"

namespace zelm {
namespace {

// The failure mark after a step's heading: the same in the window and to
// the caller.
constexpr std::string_view kBadInWindow = "  Bad !";
constexpr std::string_view kBadToCaller = "  Bad !";

// Codes not listed here give four empty texts; 10 and 65535 do, for example. Codes 4 to 8 share
// the memory texts, and 9 has only a log text.
ArchiverTexts ZipTexts(uint16_t result) {
  switch (result) {
    case 1:
      return {"ZIP : Warning error (such as failed CRC check) ", "FAIL on CRC Check",
              "FAIL on CRC Check ", ": Fail on CRC check"};
    case 2:
    case 3:
      return {"ZIP : Error in file ", "ERROR in ZIP file", "ERROR in ZIP file ",
              ": Error in file"};
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return {"ZIP : Insufficient Memory ", "", "", ": Insufficient Memory"};
    case 9:
      return {"", "", "", ": File Not Found"};
    case 50:
      return {"ZIP : Disk Full ", "", "", ": Disk Full"};
    case 51:
      return {"ZIP : Unexpected EOF in file", "Unexpected EOF in ZIP file",
              "Unexpected EOF in ZIP file", ": Unexpected EOF in file"};
    default:
      return {};
  }
}

// Codes 1, 9 and any other unlisted code give empty texts.
ArchiverTexts ArjTexts(uint16_t result) {
  switch (result) {
    case 2:
      return {"ARJ : fatal error", "", "", ": fatal error"};
    case 3:
      return {"ARJ : CRC error (header or file", "CRC Error", "CRC Error",
              ": CRC error (header or file"};
    case 4:
      return {"ARJ : SECURITY error", "", "", ": SECURITY error"};
    case 5:
      return {"ARJ : disk full or write error", "", "", ": disk full or write error"};
    case 8:
      return {"ARJ : not enough memory", "", "", ": not enough memory"};
    default:
      return {};
  }
}

// The stamp, the text and CR LF are three separate writes; a failure in one does not stop the
// others.
void WriteLine(Tester& t, FileHandle file, std::string_view text) {
  DosFileSystem& fs = t.services.fs;
  WriteStamp(t, file);
  // A log that cannot be written loses the line; the run goes on.
  IgnoreDosError(fs.Write(file, LogText(text)));
  IgnoreDosError(fs.Write(file, "\r\n"));
}

}  // namespace

ArchiverTexts ArchiverResultTexts(std::string_view suffix, uint16_t result) {
  // The comparison is case-sensitive; any other suffix gets empty texts.
  if (suffix == "ZIP") return ZipTexts(result);
  if (suffix == "ARJ") return ArjTexts(result);
  return {};
}

void AppendLogLine(Tester& t, std::string_view text) {
  // Called before opening, so a relative LogFilePath resolves from StartDir.
  ReturnToStart(t);
  const FileHandle file = OpenForAdding(t, t.state.LogFilePath);
  WriteLine(t, file, text);
  // Close is called on whatever OpenForAdding returned, and its result is ignored.
  IgnoreDosError(t.services.fs.Close(file));
}

void ShowArchiverResult(Tester& t, uint16_t result, std::string_view log_reason) {
  TesterState& s = t.state;
  const std::string& suffix = t.Upload().suffix;
  const bool zip = suffix == "ZIP";
  const bool arj = suffix == "ARJ";
  const ArchiverTexts texts = ArchiverResultTexts(suffix, result);

  // Other suffixes skip the reason line entirely, its line end included.
  if (zip || arj) {
    Show(t, s.ExecutionWindow, texts.execution);
    ShowLineEnd(t, s.ExecutionWindow);
  }
  Show(t, s.ExecutionWindow, "Archiver reports abnormal result test ...");
  ShowLineEnd(t, s.ExecutionWindow);

  // The mark follows the heading that ShowTestStep left open on ResultWindow.
  Show(t, s.ResultWindow, kBadInWindow);
  ShowLineEnd(t, s.ResultWindow);
  SendToCaller(t, kBadToCaller);
  SendCrLfToCaller(t);

  if (zip) {
    // Only these codes have result and caller texts. For other ZIP codes the line stays empty, but
    // its line end below still produces a blank line.
    if (result == 1 || result == 2 || result == 3 || result == 51) {
      Show(t, s.ResultWindow, texts.result);
      SendToCaller(t, texts.caller);
    }
    ShowLineEnd(t, s.ResultWindow);
    SendCrLfToCaller(t);
    Show(t, s.ResultWindow, "Please Verify : ");
    SendToCaller(t, "Please Verify : ");
    Show(t, s.ResultWindow, t.Upload().name);
    SendToCaller(t, t.Upload().name);
    ShowLineEnd(t, s.ResultWindow);
    SendCrLfToCaller(t);
  }
  // For ARJ, only code 3 adds a line, and it uses a literal text rather than texts.result.
  if (arj && result == 3) {
    SendToCaller(t, "CRC Error");
    Show(t, s.ResultWindow, "CRC Error");
    ShowLineEnd(t, s.ResultWindow);
    SendCrLfToCaller(t);
  }
  ShowLineEnd(t, s.ResultWindow);
  SendCrLfToCaller(t);

  LogArchiverResult(t, result, log_reason);
}

void LogArchiverResult(Tester& t, uint16_t result, std::string_view log_reason) {
  const ArchiverTexts texts = ArchiverResultTexts(t.Upload().suffix, result);
  std::string line = t.Upload().name;
  // An empty log_reason falls back to the exit code's text: ZIP code 2 gives "GAME.ZIP: Error in
  // file < caller > Err=2".
  line += log_reason.empty() ? texts.log : log_reason;
  line += " < ";
  line += t.state.CallerLine;
  line += " > Err=";
  line += std::to_string(result);
  AppendLogLine(t, line);
}

// No exit code is involved here. Both windows get "Please Verify". ResultWindow gets two line
// ends, leaving a blank line, and the caller gets two CR LF.
void ShowScannerResult(Tester& t) {
  TesterState& s = t.state;
  const std::string& name = t.Upload().name;
  Show(t, s.ExecutionWindow, "Scanner reports abnormal result test ...");
  ShowLineEnd(t, s.ExecutionWindow);

  Show(t, s.ResultWindow, kBadInWindow);
  SendToCaller(t, kBadToCaller);
  ShowLineEnd(t, s.ResultWindow);
  SendCrLfToCaller(t);

  Show(t, s.ExecutionWindow, "Please Verify : ");
  Show(t, s.ResultWindow, "Please Verify :");
  SendToCaller(t, "Please Verify : ");
  Show(t, s.ExecutionWindow, name);
  Show(t, s.ResultWindow, name);
  SendToCaller(t, name);
  ShowLineEnd(t, s.ResultWindow);
  ShowLineEnd(t, s.ResultWindow);
  ShowLineEnd(t, s.ExecutionWindow);
  SendCrLfToCaller(t);
  SendCrLfToCaller(t);

  // This line has no "Err=" field, and "<>" stands between the name and the caller.
  AppendLogLine(t, "SCAN Error on " + name + " <> " + s.CallerLine);
}

}  // namespace zelm
