#include "converter/converter.h"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"

namespace zelm {
namespace {

constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kOldName = "ZELMOR.CFG";
constexpr std::string_view kNewName = "zelmor.cfg";
// Beside the configuration, so that the final rename stays in one directory.
constexpr std::string_view kNewFileStem = "zelmor.cfg.new";
constexpr std::string_view kOldFileStem = "zelmor.cfg.old";
constexpr int kOldLines = kConfigLines - 1;
// The fields 1 to 14 go out before the half-way mark.
constexpr int kFirstHalfLines = 14;
// How many numbered variants of a temporary name are tried.
constexpr int kTemporaryNameTries = 1000;

// A failed file operation: its row's text, file name and exit status.
struct Failure {
  std::string_view operation;
  std::string_view name;
  int status;
  DosError error;
};

constexpr Failure OpenFailure(DosError e) {
  return {"Open : ", kOldName, kConverterOpenFailed, e};
}
constexpr Failure CreateFailure(DosError e) {
  return {"Create : ", kNewName, kConverterCreateFailed, e};
}
constexpr Failure WriteFailure(DosError e) {
  return {"WrBin : ", "", kConverterWriteFailed, e};
}
constexpr Failure CloseFailure(DosError e) {
  return {"Close : ", "", kConverterCloseFailed, e};
}
// Putting the new file in place is what erasing the old one was.
constexpr Failure EraseFailure(DosError e) {
  return {"Erase : ", kNewName, kConverterEraseFailed, e};
}

int Stop(Console& console, const Failure& failure) {
  std::string message(failure.operation);
  message += failure.name;
  message += ". Dos Error Code ";
  message += std::to_string(DosErrorNumber(failure.error));
  console.Write(std::string_view(message).substr(0, 80));
  console.Write(kNewLine);
  return failure.status;
}

void WriteHeader(Console& console) {
  console.Write(kNewLine);
  console.Write(kNewLine);
  console.Write("ZELMUP - ZELMOR configuration converter");
  console.Write(kNewLine);
  console.Write("Version - v1.00");
  console.Write(kNewLine);
  console.Write("Convert ZELMOR.CFG File From 1.08 \xC4\xC4> 1.10");
  console.Write(kNewLine);
  console.Write(kNewLine);
}

// A plain file (no directory, no volume label) of that name.
bool PlainFileExists(DosFileSystem& fs, std::string_view name) {
  uint16_t attributes = 0;
  if (fs.GetAttributes(name, &attributes) != kDosOk) return false;
  return (attributes & (kAttrDirectory | kAttrVolume)) == 0;
}

// The host spellings of every entry in the current directory that answers to
// `name`, in byte order.
std::vector<std::string> Spellings(DosFileSystem& fs, std::string_view name) {
  std::vector<std::string> spellings;
  SearchEntry entry;
  DosError error = fs.FindFirst(name, kAttrHidden | kAttrSystem | kAttrDirectory, &entry);
  for (; error == kDosOk; error = fs.FindNext(&entry)) spellings.push_back(entry.name);
  return spellings;
}

// The host keeps "zelmor.cfg" and "ZELMOR.CFG" apart, DOS does not: one of
// them would be read and the result put over the other, so the sysop has to
// choose.
int RefuseTwoConfigurations(Console& console, const std::vector<std::string>& spellings) {
  std::string listed;
  for (const std::string& spelling : spellings) {
    if (!listed.empty()) listed += ", ";
    listed += spelling;
  }
  console.Write("More than one config file : " + listed);
  console.Write(kNewLine);
  console.Write("Nothing changed: keep one of them and run ZELMUP again.");
  console.Write(kNewLine);
  return kConverterTwoConfigurations;
}

// A name beside the configuration that no file has yet, so that nothing of
// the sysop's is truncated or replaced by the temporary files.
bool UnusedName(DosFileSystem& fs, std::string_view stem, std::string* name) {
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    std::string candidate(stem);
    if (i > 0) candidate += std::to_string(i);
    uint16_t attributes = 0;
    DosError error = fs.GetAttributes(candidate, &attributes);
    if (error == kDosFileNotFound) {
      *name = std::move(candidate);
      return true;
    }
  }
  return false;
}

// The host's spelling of the file that `name` resolves to.
std::string HostName(DosFileSystem& fs, std::string_view name) {
  std::optional<std::string> host_path = fs.HostPath(name);
  if (!host_path) return std::string(name);
  size_t slash = host_path->rfind('/');
  return slash == std::string::npos ? *host_path : host_path->substr(slash + 1);
}

using Fields = std::array<std::string, kConfigLines>;

// Layout 1.08 begins with ComPort, a number; layout 1.10 with BbsType, a
// word, or with an empty line straight after a conversion. Blanks and tabs
// around the digits are allowed.
bool IsComPortNumber(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const size_t last = line.find_last_not_of(" \t");
  const std::string_view digits = line.substr(first, last - first + 1);
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Converting a file that is not of layout 1.08 would shift every value once
// more and lose the last line, so it is left as it is.
int RefuseOtherLayout(Console& console) {
  console.Write(kNewLine);
  console.Write("Not a 1.08 config file : its first line is not a com port number");
  console.Write(kNewLine);
  console.Write(
      "Nothing changed: a 1.10 file (first line the BBS type, or empty) needs "
      "no conversion.");
  console.Write(kNewLine);
  return kConverterNotOldLayout;
}

// Fields 2 to 26 from the old lines 1 to 25. Each line is copied whole: the
// converter never looks at values, so no field size may cut or split one.
DosError ReadOldLines(DosFileSystem& fs, FileHandle file, Fields* fields) {
  for (int n = 1; n <= kOldLines; ++n) {
    DosError error = fs.ReadLine(file, std::numeric_limits<size_t>::max(), &(*fields)[n]);
    if (error != kDosOk) return error;
  }
  return kDosOk;
}

DosError WriteLines(DosFileSystem& fs, FileHandle file, const Fields& fields, int first,
                    int last) {
  for (int n = first; n < last; ++n) {
    std::string line = fields[n];
    line += '\n';
    DosError error = fs.Write(file, line);
    if (error != kDosOk) return error;
  }
  return kDosOk;
}

// Writes the 1.10 file under the temporary name `temporary`; on failure the
// temporary file is erased again and the failure returned.
std::optional<Failure> WriteNewFile(DosFileSystem& fs, Console& console,
                                    std::string_view temporary, const Fields& fields) {
  FileHandle file = kInvalidHandle;
  DosError error = fs.Create(temporary, &file);
  if (error != kDosOk) return CreateFailure(error);
  console.Write("0 % ... ");
  error = WriteLines(fs, file, fields, 0, kFirstHalfLines);
  if (error == kDosOk) {
    console.Write("50 % ... ");
    error = WriteLines(fs, file, fields, kFirstHalfLines, kConfigLines);
  }
  if (error != kDosOk) {
    // The write error is the one to report; the half-written file must go.
    IgnoreDosError(fs.Close(file));
    IgnoreDosError(fs.Erase(temporary));
    return WriteFailure(error);
  }
  error = fs.Close(file);
  if (error != kDosOk) {
    IgnoreDosError(fs.Erase(temporary));
    return CloseFailure(error);
  }
  return std::nullopt;
}

// Puts the complete new file in place of the old one, which is called
// `old_host_name` on the host. The result is one file spelt "zelmor.cfg":
// when the old one is spelt otherwise (ZELMOR.CFG), it is first moved aside,
// since "zelmor.cfg" would otherwise resolve to it and keep its spelling, and
// erased only once the new file is in place.
std::optional<Failure> PutInPlace(DosFileSystem& fs, std::string_view temporary,
                                  const std::string& old_host_name) {
  if (old_host_name == kNewName) {
    DosError error = fs.Rename(temporary, kNewName);
    if (error == kDosOk) return std::nullopt;
    IgnoreDosError(fs.Erase(temporary));
    return EraseFailure(error);
  }
  std::string aside;
  if (!UnusedName(fs, kOldFileStem, &aside)) {
    IgnoreDosError(fs.Erase(temporary));
    return EraseFailure(kDosFileExists);
  }
  DosError error = fs.Rename(old_host_name, aside);
  if (error != kDosOk) {
    IgnoreDosError(fs.Erase(temporary));
    return EraseFailure(error);
  }
  error = fs.Rename(temporary, kNewName);
  if (error != kDosOk) {
    // Should the old file not go back, it is still whole under its aside
    // name; the first failure is the one reported.
    IgnoreDosError(fs.Rename(aside, old_host_name));
    IgnoreDosError(fs.Erase(temporary));
    return EraseFailure(error);
  }
  error = fs.Erase(aside);
  if (error != kDosOk) return EraseFailure(error);
  return std::nullopt;
}

}  // namespace

int RunConverter(DosFileSystem& fs, Console& console) {
  WriteHeader(console);
  console.Write("Searching Config file .....    ");
  if (!PlainFileExists(fs, kOldName)) {
    console.Write("Not Found ....");
    return 0;
  }
  std::vector<std::string> spellings = Spellings(fs, kOldName);
  if (spellings.size() > 1) return RefuseTwoConfigurations(console, spellings);

  console.Write("Found ....   Opening .....   ");
  FileHandle old_file = kInvalidHandle;
  DosError error = fs.Open(kOldName, OpenMode::kReadWrite, &old_file);
  if (error != kDosOk) return Stop(console, OpenFailure(error));
  console.Write("Ok .... !");

  Fields fields;
  error = ReadOldLines(fs, old_file, &fields);
  if (error != kDosOk) {
    IgnoreDosError(fs.Close(old_file));  // only read from
    // Reading has no row of its own; it is part of getting at the old file.
    return Stop(console, OpenFailure(error));
  }
  if (!IsComPortNumber(fields[1])) {
    IgnoreDosError(fs.Close(old_file));  // only read from; nothing is changed
    return RefuseOtherLayout(console);
  }
  console.Write(kNewLine);
  console.Write(kNewLine);
  console.Write("Now I convert it .....  ");
  console.Write(kNewLine);
  console.Write(kNewLine);

  error = fs.Close(old_file);
  if (error != kDosOk) return Stop(console, CloseFailure(error));
  std::string old_host_name = HostName(fs, kOldName);

  std::string temporary;
  if (!UnusedName(fs, kNewFileStem, &temporary)) {
    return Stop(console, CreateFailure(kDosFileExists));
  }
  if (std::optional<Failure> failure = WriteNewFile(fs, console, temporary, fields)) {
    return Stop(console, *failure);
  }
  if (std::optional<Failure> failure = PutInPlace(fs, temporary, old_host_name)) {
    return Stop(console, *failure);
  }

  console.Write("100 % ...    ");
  console.Write("Done  !!!");
  console.Write(kNewLine);
  console.Write(kNewLine);
  console.Write("Don't forget to Run ZELMSET.EXE in order to configure The New File ...");
  console.Write(kNewLine);
  console.Write(kNewLine);
  return 0;
}

}  // namespace zelm
