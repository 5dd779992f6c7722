// The file utility module: look-ups by attribute letters, attribute letters
// of a name, hiding handles 1 and 2 around a child, and its error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_filesystem.h"
#include "platform/output_handles.h"

namespace zelm {

// "rhsvda" letters (any case, order, repetition) to the DOS attribute mask;
// "n" and other characters add nothing. The attribute text holds 8 characters.
uint8_t AttributeMaskFromLetters(std::string_view letters);
// Attribute word to letters in the order r h s v d a; "n" for 0.
std::string AttributeLettersFromWord(uint16_t attributes);
// The module's report: operation, name, ". Dos Error Code ", the error in
// decimal; at most 120 characters.
std::string FileErrorMessage(DosError dos_error, std::string_view operation,
                             std::string_view name);

class FileUtil {
 public:
  // Module start-up: file failures are silent from here on; ReportErrors on.
  FileUtil(DosFileSystem& fs, OutputHandles& handles);

  // Names are used up to their first 64 characters. A DOS error other than
  // 18 (nothing found) goes to ReportFileError.
  bool FindFirstEntry(std::string_view pattern, std::string_view letters,
                      SearchEntry* entry);
  // "" when the attributes cannot be read.
  std::string GetAttributeLetters(std::string_view name);
  void HideChildOutput();
  void RestoreChildOutput();
  // Ends the program (error number + 160) unless ReportErrors is off.
  void ReportFileError(uint16_t error_number, DosError dos_error,
                       std::string_view operation, std::string_view name);

  bool ReportErrors = true;

 private:
  DosFileSystem& fs_;
  OutputHandles& handles_;
};

}  // namespace zelm
