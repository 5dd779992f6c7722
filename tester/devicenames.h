// Archives must not carry entries named like DOS devices: the upload's own
// archiver lists just the entries that match these names, and the tester
// reads the entry names of ZIP, ARJ and LZH uploads itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// Handed to the lister as plain argument words: no interpreter sees "> NUL".
inline constexpr std::string_view DeviceNamePatterns =
    " clock$.* qemm386*.* emmxxx*.* com1.* com2.* aux.* prn.* con > NUL";

enum class DeviceNameVerdict {
  kPass,
  kFail,       // a device-named entry, or a listing that did not say "none"
  kNoArchiver  // no slot carries the upload's kind: nothing was asked
};

// Lists and reads the current upload's entries; moves, shows and reports
// nothing. LastResult holds the listing's result word; the upload's notes
// the listing, the first device-named entry, whether its entries could be
// read; its verdict's detail names what decided a failure.
DeviceNameVerdict JudgeDeviceNames(Tester& t);

// What the sysop and the caller see of the verdict.
void ShowDeviceNamesPassed(Tester& t);
void ShowDeviceNamesFailed(Tester& t);

// The program of the first slot, 1 to 4, whose suffix is `suffix`; empty
// when no slot has it.
std::string FirstSlotProgram(const Configuration& config, std::string_view suffix);
bool AnySlotHasSuffix(const Configuration& config, std::string_view suffix);

}  // namespace zelm
