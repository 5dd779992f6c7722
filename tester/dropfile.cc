#include "tester/dropfile.h"

#include "tester/config.h"
#include "tester/display.h"
#include "tester/report.h"

namespace zelm {

std::string_view DropFileName(std::string_view bbs_type) {
  if (bbs_type == "SF") return "door.sys";
  if (bbs_type == "TRI") return "tribbs.sys";
  return "";
}

std::string CallerNameFromLine(std::string_view caller_line) {
  std::string_view name = caller_line.substr(0, caller_line.find(' '));
  return std::string(name.substr(0, kCallerNameSize));
}

void ReadDropFile(Tester& t) {
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  std::string_view name = DropFileName(s.config.BbsType);
  std::string path = JoinConfigDir(s.ConfigDir, name);
  if (name.empty() || !IsPlainFile(fs, path)) {
    Show(t, s.ExecutionWindow, "Not Found User Info File");
    ShowLineEnd(t, s.ExecutionWindow);
    ShowLineEnd(t, s.ExecutionWindow);
    return;
  }
  s.UserInfoFound = true;
  Show(t, s.ExecutionWindow, "Found User Info File");
  ShowLineEnd(t, s.ExecutionWindow);
  ShowLineEnd(t, s.ExecutionWindow);

  // Opened for reading only: the tester never writes the drop file, and a
  // BBS may well leave it write-protected. A file that cannot be opened at
  // all leaves the caller nameless, as a drop file of one line does.
  FileHandle file = kInvalidHandle;
  if (fs.Open(path, OpenMode::kRead, &file) != kDosOk) return;
  std::string line;
  fs.ReadLine(file, kCallerLineSize, &line);  // line 1 is not used
  fs.ReadLine(file, kCallerLineSize, &line);
  fs.Close(file);
  s.CallerLine = line;
  s.CallerName = CallerNameFromLine(line);
}

}  // namespace zelm
