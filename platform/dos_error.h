// DOS error codes as the programs see them; every host failure maps onto one.
#pragma once

#include <cstdint>

namespace zelm {

using DosError = uint16_t;

inline constexpr DosError kDosOk = 0;
inline constexpr DosError kDosFileNotFound = 2;
inline constexpr DosError kDosPathNotFound = 3;
inline constexpr DosError kDosTooManyOpenFiles = 4;
inline constexpr DosError kDosAccessDenied = 5;
inline constexpr DosError kDosInvalidHandle = 6;
inline constexpr DosError kDosInvalidDrive = 15;
inline constexpr DosError kDosNoMoreFiles = 18;
inline constexpr DosError kDosWriteFault = 29;
inline constexpr DosError kDosFileExists = 80;

}  // namespace zelm
