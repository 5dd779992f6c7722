// Everything the tester keeps for one run, in one place, and the host
// services it works through.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/configuration.h"
#include "fileutil/file_util.h"
#include "platform/archive_entries.h"
#include "platform/caller_line.h"
#include "platform/child_confinement.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_filesystem.h"
#include "platform/environment.h"
#include "platform/program_runner.h"
#include "platform/screen.h"
#include "platform/upload_mover.h"
#include "platform/work_directory_host.h"
#include "tester/nest_limits.h"
#include "tester/verdict.h"

namespace zelm {

struct TesterServices {
  DosFileSystem& fs;
  Screen& screen;
  Console& console;
  CallerLine& caller;
  ProgramRunner& runner;
  Clock& clock;
  FileUtil& fileutil;
  ArchiveEntryLister& entries;
  // Links resolved, the lock between runs, the permissions; without it the
  // work directory is judged on its DOS paths alone.
  WorkDirectoryHost* work_host = nullptr;
  // Archives inside archives; without it only the configured extraction
  // unpacks anything.
  NestedArchiveLook* nested = nullptr;
  // Moves the uploads in-process in place of the configured move program.
  UploadMover* mover = nullptr;
  // Whether the children are confined; without it nothing is said of it.
  const ConfinementStatus* confinement = nullptr;
};

struct UploadEntry {
  std::string name;    // the host name, whole
  std::string suffix;  // at most 3 characters
  // {}: UploadEntry{name, suffix} stays a complete initializer.
  UploadVerdict verdict{};
  UploadNotes notes{};
  // The name whoever asked for the test knows the upload by; empty: `name`.
  std::string shown_name{};
};

struct RunStamp {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

struct TesterState {
  std::vector<std::string> arguments;  // argument 1 onwards
  std::string ConfigDir;
  Configuration config;
  uint16_t PortAddress = 0;
  bool LocalMode = true;
  std::string LogFilePath;

  // ZELM_DROP_FILE: the drop file as a host path, where the BBS writes it
  // into a node directory; empty to look in ConfigDir.
  std::string DropFileHostPath;
  // The effective user is root (platform/process_user.h); the log says so.
  bool RunsAsRoot = false;
  // PATH as the programs see it: DOS form, only absolute directories.
  std::string DosPath;
  bool UserInfoFound = false;
  std::string CallerLine;
  std::string CallerName;

  int StartDrive = 0;
  std::string StartDir;  // room for the longest path, so the run returns where it began
  RunStamp Run;

  int DownloadDrive = 0, WorkDrive = 0, MoveDrive = 0, BadDrive = 0;
  std::string DownloadDir, WorkDir, MoveDir, BadDir;

  std::vector<UploadEntry> UploadList;
  size_t CurrentUpload = 0;

  uint16_t LastResult = 0;
  bool ScannerFailed = false;
  // The walk found directories nested deeper than any DOS path it hands on
  // (kLongestWalkedPath): what lies there was never scanned.
  bool WalkTooDeep = false;
  std::string ArgumentText;
  std::string ToolProgram;

  WindowId ExecutionWindow = -1;
  WindowId ResultWindow = -1;
  WindowId DriveWindow = -1;
};

struct Tester {
  TesterState state;
  TesterServices services;

  UploadEntry& Upload() { return state.UploadList[state.CurrentUpload]; }
};

}  // namespace zelm
