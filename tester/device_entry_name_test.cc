#include "tester/device_entry_name.h"

#include <gtest/gtest.h>

#include <string>

namespace zelm {
namespace {

struct EntryCase {
  std::string entry;
  bool device;
};

std::ostream& operator<<(std::ostream& out, const EntryCase& c) {
  return out << '"' << c.entry << '"';
}

class DeviceEntryNames : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DeviceEntryNames, JudgesTheLastComponentInAnyCase) {
  EXPECT_EQ(IsDeviceEntryName(GetParam().entry), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceEntryNames,
    ::testing::Values(
        // Every device, bare and with an extension, in any case.
        EntryCase{"CON", true}, EntryCase{"con", true}, EntryCase{"Con.Txt", true},
        EntryCase{"PRN", true}, EntryCase{"aux.dat", true}, EntryCase{"NUL", true},
        EntryCase{"COM1", true}, EntryCase{"com2.log", true}, EntryCase{"COM3", true},
        EntryCase{"Com4.X", true}, EntryCase{"LPT1", true}, EntryCase{"lpt2.txt", true},
        EntryCase{"LPT3", true}, EntryCase{"CLOCK$", true}, EntryCase{"clock$.sys", true},
        EntryCase{"CON.", true}, EntryCase{"CON.TAR.GZ", true},
        // The drivers of memory managers, by the beginning of the name.
        EntryCase{"QEMM386", true}, EntryCase{"qemm386.sys", true},
        EntryCase{"QEMM386X.EXE", true}, EntryCase{"EMMXXXX0", true},
        EntryCase{"emmxxx", true},
        // In a folder, either separator; a directory entry by its own name.
        EntryCase{"DATA/CON", true}, EntryCase{"data\\sub\\nul.txt", true},
        EntryCase{"DATA/COM1/", true}, EntryCase{"a/b\\Clock$", true},
        // As DOS reads a name: trailing blanks and dots dropped, a trailing
        // colon naming the device.
        EntryCase{"con ", true}, EntryCase{"aux:", true}, EntryCase{"PRN ", true},
        EntryCase{"COM1:", true}, EntryCase{"nul.txt ", true}, EntryCase{"NUL..", true},
        EntryCase{"lpt1 . ", true}, EntryCase{"con: ", true}, EntryCase{"CON .TXT", true},
        EntryCase{"DATA/clock$: ", true}, EntryCase{"qemm386.sys.", true},
        // Near misses.
        EntryCase{"", false}, EntryCase{"/", false}, EntryCase{"CONS", false},
        EntryCase{"CONFIG.SYS", false}, EntryCase{"ICON", false},
        EntryCase{"COM5", false}, EntryCase{"LPT4", false}, EntryCase{"COM", false},
        EntryCase{"CLOCK", false}, EntryCase{"NULL.TXT", false},
        EntryCase{"QEMM38", false}, EntryCase{"EMMXX", false}, EntryCase{"MY.CON", false},
        EntryCase{"CON/README.TXT", false}, EntryCase{"XQEMM386", false},
        EntryCase{"C\xD6N", false}, EntryCase{" CON", false}, EntryCase{"CON:X", false},
        EntryCase{"CO N", false}, EntryCase{"COM1:.", true}, EntryCase{"COM ", false}));

}  // namespace
}  // namespace zelm
