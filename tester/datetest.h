// Uploads dated in or before the configured year are suspect.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

enum class DateVerdict { kPass, kFail };

// Reads the current upload's date in the download directory, shows the date
// step and its result, and returns the verdict.
DateVerdict DateTest(Tester& t);

// DateYear as a number: decimal digits after at most one "+"; nothing for an
// empty text or any other character.
std::optional<uint32_t> DateYearNumber(std::string_view date_year);

// The year of a packed DOS date.
inline uint32_t DosDateYear(uint16_t dos_date) { return 1980u + (dos_date >> 9); }

}  // namespace zelm
