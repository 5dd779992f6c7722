// The per-upload test pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tester/hidden_run.h"
#include "tester/tester_state.h"

namespace zelm {

void TestUploads(Tester& t);
// The device-name step of ExtractArchive: 0 when the upload passes; 1 when it
// fails, and it is then moved to BadPath, reported and its verdict recorded.
uint16_t DeviceNameTest(Tester& t);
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
// The move of the current upload from the download directory into
// `destination`: by the mover service when there is one, else by the move
// command in ArgumentText. Its result word.
uint16_t RunMove(Tester& t, std::string_view destination);

}  // namespace zelm
