// The per-upload test pipeline.
#pragma once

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

}  // namespace zelm
