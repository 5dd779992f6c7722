// The BBS's drop file as the tester reads it at start-up.
//
// Input: the bytes of a drop file, found in the configuration directory and
// read as every kind of drop file in turn (door.sys for "SF" and "DOOR",
// tribbs.sys, door32.sys, dorinfo1.def).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fileutil/file_util.h"
#include "fuzz/fuzz_support.h"
#include "platform/caller_line.h"
#include "platform/drive_table.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/screen.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_output_handles.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_sink.h"
#include "tester/dropfile.h"
#include "tester/tester_state.h"

namespace zelm {
namespace {

using fuzz::Check;

// Reading the drop file starts no program.
class NoPrograms : public ProgramRunner {
 public:
  ProgramResult Run(const ProgramCall&) override {
    Check(false, "reading the drop file starts no program");
    return ProgramResult{};
  }
};

struct Host {
  fuzz::ScratchDirectory scratch;
  std::unique_ptr<PosixDosFileSystem> fs;

  Host() {
    fuzz::MakeHostDirectory(scratch.Join("c"));
    fuzz::MakeHostDirectory(scratch.Join("c/BBS"));
    if (chdir(scratch.Join("c").c_str()) != 0) fuzz::Die("chdir");
    DriveTable drives;
    drives.Map(3, scratch.Join("c"));
    std::string error;
    fs = PosixDosFileSystem::Start(drives, &error);
    if (fs == nullptr) fuzz::Die(error);
  }
};

Host& TheHost() {
  static Host host;
  return host;
}

// Line `number` of the file by the line reader, as the tester must take it.
std::string Line(DosFileSystem& fs, std::string_view path, int number) {
  FileHandle file = kInvalidHandle;
  Check(fs.Open(path, OpenMode::kRead, &file) == kDosOk, "the drop file opens");
  std::string line;
  // As the tester reads it: a file too short leaves the last line read.
  for (int i = 0; i < number; ++i)
    IgnoreDosError(fs.ReadLine(file, kCallerLineSize, &line));
  Check(fs.Close(file) == kDosOk, "the drop file closes");
  return line;
}

// The line that names the caller, for the kind.
std::string NameLine(DosFileSystem& fs, std::string_view path, const DropFileKind& kind) {
  std::string line = Line(fs, path, kind.name_line);
  if (kind.surname_line == 0) return line;
  const std::string surname = Line(fs, path, kind.surname_line);
  if (!surname.empty()) line += ' ' + surname;
  return line.substr(0, kCallerLineSize);
}

void CheckDropFile(Host& host, std::string_view bbs_type) {
  FakeClock clock;
  FakeOutputHandles handles;
  NoPrograms runner;
  RecordingConsole console;
  Screen screen(nullptr, "", "");
  CallerLine caller(std::make_unique<RecordingSink>(), clock);
  FileUtil fileutil(*host.fs, handles);
  HostArchiveEntryLister entries(*host.fs);
  Tester t{TesterState{}, TesterServices{*host.fs, screen, console, caller, runner, clock,
                                         fileutil, entries}};
  t.state.ConfigDir = "C:\\BBS";
  t.state.config.BbsType = std::string(bbs_type);
  // No window is open: what the reader tells the sysop is not under test
  // here, and drawing the screen would cost most of each run.
  ReadDropFile(t);

  const DropFileKind* kind = FindDropFileKind(bbs_type);
  Check(kind != nullptr, "every kind tried has a drop file");
  const TesterState& s = t.state;
  Check(s.UserInfoFound, "the drop file in ConfigDir is found, whatever its case");
  Check(s.CallerLine.size() <= kCallerLineSize, "CallerLine holds at most its size");
  for (char c : s.CallerLine) {
    Check(c != '\r' && c != '\n' && c != 0x1A, "CallerLine holds no CR, LF or 1Ah");
  }
  Check(s.CallerLine == NameLine(*host.fs, "C:\\BBS\\" + std::string(kind->name), *kind),
        "CallerLine is the kind's name line, read into a field of its size");
  const std::string& name = s.CallerName;
  Check(name.size() <= kCallerNameSize, "CallerName holds at most its size");
  Check(name.find(' ') == std::string::npos, "CallerName holds no blank");
  Check(s.CallerLine.compare(0, name.size(), name) == 0, "CallerName begins CallerLine");
  Check(name.size() == kCallerNameSize || name.size() == s.CallerLine.size() ||
            s.CallerLine[name.size()] == ' ',
        "CallerName ends at a blank, the line's end or its size");
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelm::Host& host = zelm::TheHost();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Spelt as a BBS might have left them: found without regard to case.
  for (const char* file : {"Door.Sys", "TriBBS.Sys", "Door32.Sys", "DorInfo1.Def"}) {
    zelm::fuzz::WriteHostFile(host.scratch.Join(std::string("c/BBS/") + file), bytes);
  }
  for (const char* bbs_type : {"SF", "TRI", "DOOR", "DR32", "DINF"}) {
    zelm::CheckDropFile(host, bbs_type);
  }
  return 0;
}
