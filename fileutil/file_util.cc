#include "fileutil/file_util.h"

#include <string>

#include "platform/dos_text.h"
#include "platform/program_exit.h"

namespace zelm {
namespace {

// Names handed to the module are used up to this many characters.
constexpr size_t kNameLimit = 64;
// The attribute text is an array of this many characters.
constexpr size_t kLettersLimit = 8;
// The module's report is built in a text of this size.
constexpr size_t kMessageLimit = 120;
// The error number both look-ups report with (exit status 20 + 160 = 180).
constexpr uint16_t kLookUpErrorNumber = 20;
constexpr std::string_view kLookUpOperation = "ReadFirstEntry : ";

struct LetterBit {
  char letter;
  uint8_t bit;
};

// The fixed order in which letters are written.
constexpr LetterBit kLetterBits[] = {
    {'r', kAttrReadOnly}, {'h', kAttrHidden},    {'s', kAttrSystem},
    {'v', kAttrVolume},   {'d', kAttrDirectory}, {'a', kAttrArchive},
};

}  // namespace

uint8_t AttributeMaskFromLetters(std::string_view letters) {
  letters = letters.substr(0, kLettersLimit);
  uint8_t mask = 0;
  for (char c : letters) {
    char lower = AsciiLower(c);
    for (const LetterBit& entry : kLetterBits) {
      if (entry.letter == lower) mask = static_cast<uint8_t>(mask | entry.bit);
    }
  }
  return mask;
}

std::string AttributeLettersFromWord(uint16_t attributes) {
  if (attributes == 0) return "n";
  std::string letters;
  for (const LetterBit& entry : kLetterBits) {
    if ((attributes & entry.bit) != 0) letters += entry.letter;
  }
  return letters;
}

FileUtil::FileUtil(DosFileSystem& fs, OutputHandles& handles)
    : fs_(fs), handles_(handles) {
  // A failing file operation of DosFileSystem only returns its error, so the
  // rest of the start-up (file failures never stop the program) holds already.
  ReportErrors = true;
}

bool FileUtil::FindFirstEntry(std::string_view pattern, std::string_view letters,
                              SearchEntry* entry) {
  pattern = pattern.substr(0, kNameLimit);
  DosError error = fs_.FindFirst(pattern, AttributeMaskFromLetters(letters), entry);
  if (error == kDosOk) return true;
  if (error != kDosNoMoreFiles) {
    ReportFileError(kLookUpErrorNumber, error, kLookUpOperation, pattern);
  }
  return false;
}

std::string FileUtil::GetAttributeLetters(std::string_view name) {
  name = name.substr(0, kNameLimit);
  uint16_t attributes = 0;
  DosError error = fs_.GetAttributes(name, &attributes);
  if (error == kDosOk) return AttributeLettersFromWord(attributes);
  if (error != kDosNoMoreFiles) {
    ReportFileError(kLookUpErrorNumber, error, kLookUpOperation, name);
  }
  return "";
}

void FileUtil::HideChildOutput() { handles_.Hide(); }

void FileUtil::RestoreChildOutput() { handles_.Restore(); }

std::string FileErrorMessage(DosError dos_error, std::string_view operation,
                             std::string_view name) {
  std::string message(operation);
  message += name;
  message += ". Dos Error Code ";
  message += std::to_string(DosErrorNumber(dos_error));
  if (message.size() > kMessageLimit) message.resize(kMessageLimit);
  return message;
}

void FileUtil::ReportFileError(uint16_t error_number, DosError dos_error,
                               std::string_view operation, std::string_view name) {
  if (!ReportErrors) return;
  FatalStop(FileErrorMessage(dos_error, operation, name), error_number + 160);
}

}  // namespace zelm
