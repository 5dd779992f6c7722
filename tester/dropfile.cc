#include "tester/dropfile.h"

#include <array>

#include "tester/config.h"
#include "tester/display.h"
#include "tester/report.h"

namespace zelm {
namespace {

// DOOR.SYS (every writer: port, baud rate, ... the caller's full name on
// line 10), DOOR32.SYS (line 6 the real name, line 7 the alias) and
// DORINFO1.DEF (first name on line 7, last name on line 8) as Linux BBS
// packages write them. SpitFire's and TriBBS's own files name the caller on
// line 2.
constexpr std::array<DropFileKind, 5> kKinds = {{
    {"SF", "door.sys", 2, 0},
    {"TRI", "tribbs.sys", 2, 0},
    {"DOOR", "door.sys", 10, 0},
    {"DR32", "door32.sys", 6, 0},
    {"DINF", "dorinfo1.def", 7, 8},
}};

void SayFound(Tester& t, bool found) {
  const WindowId window = t.state.ExecutionWindow;
  Show(t, window, found ? "Found User Info File" : "Not Found User Info File");
  ShowLineEnd(t, window);
  ShowLineEnd(t, window);
}

// Lines 1 to `line` by the line reader, each into a field of CallerLine's
// size; the last one read.
std::string ReadUpToLine(DosFileSystem& fs, FileHandle file, int line) {
  std::string text;
  // A file too short leaves the last line read, as the line reader does.
  for (int i = 0; i < line; ++i)
    IgnoreDosError(fs.ReadLine(file, kCallerLineSize, &text));
  return text;
}

std::string CallerLineOf(DosFileSystem& fs, FileHandle file, const DropFileKind& kind) {
  std::string line = ReadUpToLine(fs, file, kind.name_line);
  if (kind.surname_line == 0) return line;
  const std::string surname = ReadUpToLine(fs, file, kind.surname_line - kind.name_line);
  // A caller known by one name has an empty last line: no blank is left
  // hanging after the name.
  if (!surname.empty()) line += ' ' + surname;
  return line.substr(0, kCallerLineSize);
}

}  // namespace

const DropFileKind* FindDropFileKind(std::string_view bbs_type) {
  for (const DropFileKind& kind : kKinds) {
    if (kind.bbs_type == bbs_type) return &kind;
  }
  return nullptr;
}

std::string_view DropFileName(std::string_view bbs_type) {
  const DropFileKind* kind = FindDropFileKind(bbs_type);
  return kind == nullptr ? std::string_view() : kind->name;
}

std::string CallerNameFromLine(std::string_view caller_line) {
  std::string_view name = caller_line.substr(0, caller_line.find(' '));
  return std::string(name.substr(0, kCallerNameSize));
}

void ReadDropFile(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  const DropFileKind* kind = FindDropFileKind(s.config.BbsType);
  FileHandle file = kInvalidHandle;
  if (kind == nullptr) {
    SayFound(t, false);
    return;
  }
  if (!s.DropFileHostPath.empty()) {
    // Where the BBS writes it for this node: found when it opens.
    if (fs.OpenHostFile(s.DropFileHostPath, &file) != kDosOk) {
      SayFound(t, false);
      return;
    }
  } else {
    const std::string path = JoinConfigDir(s.ConfigDir, kind->name);
    if (!IsPlainFile(fs, path)) {
      SayFound(t, false);
      return;
    }
    // Opened for reading only: the tester never writes the drop file, and a
    // BBS may well leave it write-protected. A file that cannot be opened at
    // all leaves the caller nameless, as a drop file too short does.
    IgnoreDosError(fs.Open(path, OpenMode::kRead, &file));
  }
  s.UserInfoFound = true;
  SayFound(t, true);
  if (file == kInvalidHandle) return;
  s.CallerLine = CallerLineOf(fs, file, *kind);
  IgnoreDosError(fs.Close(file));  // only read from
  s.CallerName = CallerNameFromLine(s.CallerLine);
}

}  // namespace zelm
