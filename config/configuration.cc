/*
 * Maps zelmor.cfg's 26 lines onto the fields of Configuration, reads them through a DosFileSystem,
 * parses the base port text as hex, and writes a whole file back. kConfigFields fixes each line's
 * name and sizes. Line(n) is the single mapping from a line number to its field, so reading, tests
 * and callers all index the record by file position.
 */
#include "config/configuration.h"

#include <cstdlib>

namespace zelm {

// The entries must stay in file order and match the cases of Line(n); ConfigLine searches this
// table, and ReadConfiguration takes its read limit from tester_size.
const std::array<ConfigField, kConfigLines> kConfigFields = {{
    {"BbsType", 5, 5},
    {"ComPort", 2, 2},
    {"BasePort", 5, 5},
    {"DownloadPath", 31, 31},
    {"WorkPath", 31, 31},
    {"MovePath", 31, 31},
    {"BadPath", 31, 31},
    // The tester keeps more of the report file's name than the editor offers.
    {"ReportFile", 61, 40},
    {"DateYear", 5, 5},
    {"BannerFile", 40, 40},
    {"ScannerProgram", 28, 28},
    {"ScannerOptions", 26, 26},
    {"MoveProgram", 13, 13},
    {"MoveOptions", 26, 26},
    {"ArchiverSuffix1", 4, 4},
    {"ArchiverProgram1", 28, 28},
    {"ArchiverOptions1", 15, 15},
    {"ArchiverSuffix2", 4, 4},
    {"ArchiverProgram2", 28, 28},
    {"ArchiverOptions2", 15, 15},
    {"ArchiverSuffix3", 4, 4},
    {"ArchiverProgram3", 28, 28},
    {"ArchiverOptions3", 15, 15},
    {"ArchiverSuffix4", 4, 4},
    {"ArchiverProgram4", 28, 28},
    {"ArchiverOptions4", 15, 15},
}};

namespace {

// The first 14 lines are single fields; from line 15 on the four archiver
// slots follow, three lines each.
constexpr int kFirstArchiverLine = 14;

}  // namespace

// A linear search that compares names exactly, so "bbstype" finds nothing and aborts.
int ConfigLine(std::string_view name) {
  for (int n = 0; n < kConfigLines; ++n) {
    if (kConfigFields[n].name == name) return n;
  }
  std::abort();
}

const std::string& Configuration::Line(int n) const {
  switch (n) {
    case 0:
      return BbsType;
    case 1:
      return ComPort;
    case 2:
      return BasePort;
    case 3:
      return DownloadPath;
    case 4:
      return WorkPath;
    case 5:
      return MovePath;
    case 6:
      return BadPath;
    case 7:
      return ReportFile;
    case 8:
      return DateYear;
    case 9:
      return BannerFile;
    case 10:
      return ScannerProgram;
    case 11:
      return ScannerOptions;
    case 12:
      return MoveProgram;
    case 13:
      return MoveOptions;
    default:
      break;
  }
  if (n < kFirstArchiverLine || n >= kConfigLines) std::abort();  // a caller's bug
  // For example, n = 25 gives 25 - 14 = 11, so slot 11 / 3 = 3 and 11 % 3 = 2, which is
  // ArchiverOptions[3].
  int slot = (n - kFirstArchiverLine) / 3;
  switch ((n - kFirstArchiverLine) % 3) {
    case 0:
      return ArchiverSuffix[slot];
    case 1:
      return ArchiverProgram[slot];
    default:
      return ArchiverOptions[slot];
  }
}

std::string& Configuration::Line(int n) {
  // Reuses the const mapping so both overloads return the same member; casting away const is sound
  // here because *this is non-const.
  return const_cast<std::string&>(static_cast<const Configuration&>(*this).Line(n));
}

Configuration ReadConfiguration(DosFileSystem& fs, FileHandle file) {
  Configuration config;
  // Every one of the 26 lines is attempted in order, so a failed read leaves only that field
  // empty.
  for (int n = 0; n < kConfigLines; ++n) {
    std::string value;
    // Nothing in the file is rejected: a line that cannot be read stays empty.
    if (fs.ReadLine(file, kConfigFields[n].tester_size, &value) != kDosOk) value.clear();
    config.Line(n) = std::move(value);
  }
  return config;
}

uint16_t PortAddressFromBasePort(std::string_view base_port) {
  size_t i = 0;
  // The sign is skipped and never applied, so "-3F8H" gives 3F8h, and "+-1" stops at the '-' and
  // gives 0.
  if (i < base_port.size() && (base_port[i] == '+' || base_port[i] == '-')) ++i;
  // Only the low 16 bits count, so the sum may wrap at every step.
  uint32_t value = 0;
  for (; i < base_port.size(); ++i) {
    char c = base_port[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    // For "12345" the value runs 1, 12h, 123h, 1234h, then 12345h masked to 2345h.
    value = (value * 16 + digit) & 0xFFFFu;
  }
  return static_cast<uint16_t>(value);
}

std::string ConfigurationFileText(const std::array<std::string, kConfigLines>& lines,
                                  std::string_view line_end) {
  std::string text;
  // No separator logic is needed: an empty value becomes just `line_end`.
  for (const std::string& line : lines) {
    text += line;
    text += line_end;
  }
  return text;
}

DosError WriteConfigurationFile(DosFileSystem& fs, std::string_view dos_path,
                                const std::array<std::string, kConfigLines>& lines,
                                std::string_view line_end) {
  // Whatever error ReplaceFile reports is returned unchanged.
  return ReplaceFile(fs, dos_path, ConfigurationFileText(lines, line_end));
}

}  // namespace zelm
