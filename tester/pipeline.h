// The per-upload test pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

void TestUploads(Tester& t);
void ExtractArchive(Tester& t, int slot);  // slot 1..4
void TestProgramFile(Tester& t);
void FinishUpload(Tester& t);
// `destination` is MovePath or BadPath as read. `single_line_end` for the
// device-name test's move.
void MoveUpload(Tester& t, std::string_view destination, bool single_line_end = false);
// Runs the move command in ArgumentText, so that a failure leaves neither a
// partial copy at the destination nor a damaged file of the same name there.
void MoveSafely(Tester& t, std::string_view destination);
// "Upload not moved, " + why in the ExecutionWindow, and its log line.
void SayNotMoved(Tester& t, const std::string& why,
                 std::optional<uint16_t> result = std::nullopt);

// RunProgram with the child's output hidden from the screen.
uint16_t RunHidden(Tester& t, std::string_view program, std::string_view argument_text);

}  // namespace zelm
