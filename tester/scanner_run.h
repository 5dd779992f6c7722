// The scanner's runs for the current upload: what each said is kept in the
// upload's notes, so that a finding, a scanner that failed and one that
// never started are told apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// Runs the scanner in the current directory, its output read for finding
// lines (it reaches no screen), and notes the run. Returns its result word.
uint16_t RunScanner(Tester& t, ProgramCall call);

// What the upload's scanner runs came to, for the log: the findings, else
// "scanner failed, exit N" or "scanner not found".
std::string ScannerFailureText(const UploadNotes& notes);

}  // namespace zelm
