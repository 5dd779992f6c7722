// zelmor.cfg: 26 lines, one value each, in a fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_filesystem.h"

namespace zelm {

inline constexpr int kConfigLines = 26;
// Archivers the configuration names, each with a suffix, a program and options.
inline constexpr size_t kArchiverSlots = 4;

struct ConfigField {
  const char* name;
  size_t tester_size;   // characters the tester keeps
  size_t editor_width;  // characters the editor lets the sysop type
};

// The 26 lines in file order.
extern const std::array<ConfigField, kConfigLines> kConfigFields;

// The line (0-based) of the field called `name` in kConfigFields; ends the
// program for a name that is none of them (a caller's bug).
int ConfigLine(std::string_view name);

// The tester's record. Each text holds at most its field's size.
struct Configuration {
  std::string BbsType, ComPort, BasePort;
  std::string DownloadPath, WorkPath, MovePath, BadPath;
  std::string ReportFile, DateYear, BannerFile;
  std::string ScannerProgram, ScannerOptions, MoveProgram, MoveOptions;
  std::array<std::string, kArchiverSlots> ArchiverSuffix, ArchiverProgram,
      ArchiverOptions;

  // Line n (0-based) of the file.
  std::string& Line(int n);
  const std::string& Line(int n) const;
};

// Reads 26 lines from an open file, each cut to the tester's field size (the
// rest of a longer line is dropped; missing lines stay empty).
Configuration ReadConfiguration(DosFileSystem& fs, FileHandle file);

// "3F8H" -> 3F8h: hex digits 0-9 and capital A-F after an optional sign,
// ending at the first other character; the low 16 bits.
uint16_t PortAddressFromBasePort(std::string_view base_port);

// The file's bytes: every line followed by `line_end`.
std::string ConfigurationFileText(const std::array<std::string, kConfigLines>& lines,
                                  std::string_view line_end);

// Writes the lines, each followed by `line_end`, replacing the file safely
// (a new file beside it, renamed over it).
DosError WriteConfigurationFile(DosFileSystem& fs, std::string_view dos_path,
                                const std::array<std::string, kConfigLines>& lines,
                                std::string_view line_end);

}  // namespace zelm
