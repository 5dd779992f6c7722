// Progress lines, the log and the sysop's report file.
#pragma once

#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

enum class ProblemKind { kArchive = 1, kScanner = 2, kDate = 3, kDeviceTest = 4 };

// The steps ShowTestStep announces.
inline constexpr int kStepProcessing = 0;  // "Processing : " + name
inline constexpr int kStepIntegrity = 1;
inline constexpr int kStepScan = 2;
inline constexpr int kStepDate = 3;
inline constexpr int kStepDeviceNames = 4;

void ShowTestStep(Tester& t, int step);
void ReportProblem(Tester& t, ProblemKind kind);
void LogReception(Tester& t);
// The line head: "3/5/1993 - 9:05" and the arrow " \xC4\xC4> ".
void WriteStamp(Tester& t, FileHandle file);
// Appends to an existing plain file, else creates it, but never over a
// hidden or system file or a directory of that name; kInvalidHandle when
// that fails (what is written to it is then lost).
FileHandle OpenForAdding(Tester& t, std::string_view path);
// Selects StartDrive and changes to StartDir.
void ReturnToStart(Tester& t);

// The line head as text.
std::string StampText(const RunStamp& run);
// `text` as it may stand in the log or the report: a byte below 20h (a line
// end, an escape sequence) in a name would forge a line or act on the
// terminal of whoever reads the file, so each becomes "?".
std::string LogText(std::string_view text);

// A file of that name exists and is neither hidden, system nor a directory.
bool IsPlainFile(DosFileSystem& fs, std::string_view path);

}  // namespace zelm
