// Archives must not carry entries named like DOS devices: the upload's own
// archiver lists just the entries that match these names, and the tester
// reads the entry names of ZIP, ARJ and LZH uploads itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

// Handed to the lister as plain argument words: no interpreter sees "> NUL".
inline constexpr std::string_view DeviceNamePatterns =
    " clock$.* qemm386*.* emmxxx*.* com1.* com2.* aux.* prn.* con > NUL";

// 0 when the upload passes, 1 when it fails (it is then already moved to
// BadPath and reported, its verdict says "device" and names the first
// device-named entry found).
uint16_t DeviceNameTest(Tester& t);

// The program of the first slot, 1 to 4, whose suffix is `suffix`; empty
// when no slot has it.
std::string FirstSlotProgram(const Configuration& config, std::string_view suffix);
bool AnySlotHasSuffix(const Configuration& config, std::string_view suffix);

}  // namespace zelm
