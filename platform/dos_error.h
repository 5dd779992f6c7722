// DOS error codes as the programs see them; every host failure maps onto one.
// The type is must-check: a call whose result may be dropped says so with
// IgnoreDosError, and code that prints or compares the number uses
// DosErrorNumber.
#pragma once

#include <cstdint>

namespace zelm {

enum class [[nodiscard]] DosError : uint16_t{
    kOk = 0,           kFileNotFound = 2,  kPathNotFound = 3,  kTooManyOpenFiles = 4,
    kAccessDenied = 5, kInvalidHandle = 6, kInvalidDrive = 15, kNoMoreFiles = 18,
    kWriteFault = 29,  kFileExists = 80,
};

inline constexpr DosError kDosOk = DosError::kOk;
inline constexpr DosError kDosFileNotFound = DosError::kFileNotFound;
inline constexpr DosError kDosPathNotFound = DosError::kPathNotFound;
inline constexpr DosError kDosTooManyOpenFiles = DosError::kTooManyOpenFiles;
inline constexpr DosError kDosAccessDenied = DosError::kAccessDenied;
inline constexpr DosError kDosInvalidHandle = DosError::kInvalidHandle;
inline constexpr DosError kDosInvalidDrive = DosError::kInvalidDrive;
inline constexpr DosError kDosNoMoreFiles = DosError::kNoMoreFiles;
inline constexpr DosError kDosWriteFault = DosError::kWriteFault;
inline constexpr DosError kDosFileExists = DosError::kFileExists;

// The DOS error number, for messages and exit codes.
constexpr uint16_t DosErrorNumber(DosError error) { return static_cast<uint16_t>(error); }

// Marks a result dropped on purpose; say why beside the call when not obvious.
constexpr void IgnoreDosError(DosError /*error*/) {}

}  // namespace zelm
