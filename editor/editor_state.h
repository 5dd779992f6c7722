// Everything the editor keeps for one run, and the services it works through.
#pragma once

#include <string>
#include <vector>

#include "config/configuration.h"
#include "fileutil/file_util.h"
#include "platform/console.h"
#include "platform/dos_filesystem.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace zelm {

struct EditorServices {
  DosFileSystem& fs;
  Screen& screen;
  Keyboard& keyboard;
  Console& console;  // the plain screen, once the windows are gone
  FileUtil& fileutil;
  // "NAME=value" strings as a DOS program sees them (PATH in DOS form).
  const std::vector<std::string>& environment;
};

struct EditorState {
  Configuration config;  // the 26 values, each at most kFieldSize characters
  int StartDrive = 0;
  // Kept whole, however deep: every directory test comes back here, so the
  // file is written where it was looked for.
  std::string StartDir;
  WindowId FieldWindow = kNoWindow;
  WindowId HelpWindow = kNoWindow;
};

struct Editor {
  EditorState state;
  EditorServices services;
};

}  // namespace zelm
