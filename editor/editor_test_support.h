// Test support for the editor: drives C: and D: in a fresh temporary
// directory with the process working in C:, the editor wired to a headless
// screen, a scripted keyboard and a recording console.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "fileutil/file_util.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/program_exit.h"
#include "platform/screen.h"
#include "platform/testing/fake_output_handles.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/host_files.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/scripted_keyboard.h"
#include "platform/testing/temp_dir.h"

namespace zelm {

// Key bytes as the keyboard gives them.
inline const std::string kEnter = "\r";
inline const std::string kLeft("\0\x4B", 2);
inline const std::string kRight("\0\x4D", 2);
inline const std::string kHome("\0\x47", 2);
inline const std::string kEnd("\0\x4F", 2);
inline const std::string kIns("\0\x52", 2);
inline const std::string kDel("\0\x53", 2);
inline const std::string kUp("\0\x48", 2);
inline const std::string kDown("\0\x50", 2);
inline const std::string kPgUp("\0\x49", 2);
inline const std::string kF1("\0\x3B", 2);

// The 26 values of a board's zelmor.cfg as zelmset loads it, in file order;
// tests change the fields they are about by name (ConfigLine).
inline std::vector<std::string> LoadedConfiguration() {
  return {"TRI",
          "2",
          "2F8H",
          "C:\\UP",
          "C:\\WORK",
          "C:\\GOOD",
          "C:\\BAD",
          "C:\\UP\\HEY.LOG",
          "1990",
          "NONE",
          "C:\\VIRUS\\SCAN.EXE",
          "*.* /NOMEM",
          "MV",
          "-F",
          "ZIP",
          "UNZIP",
          "-O",
          "LZH",
          "LHA",
          "X",
          "ARJ",
          "ARJ",
          "X -Y",
          "ARC",
          "ARC",
          "X"};
}

// What the sysop types for a new zelmor.cfg, field by field (Enter alone on
// the base port).
inline std::vector<std::string> TypedConfiguration() {
  return {"sf",
          "1",
          "",
          "c:\\up",
          "c:\\work",
          "c:\\good",
          "c:\\bad",
          "c:\\up\\hey.log",
          "1990",
          "c:\\up\\Banner.txt",
          "c:\\virus\\scan.exe",
          "*.* /nomem",
          "mv",
          "-f",
          "zip",
          "unzip",
          "-o",
          "lzh",
          "lha",
          "x",
          "arj",
          "arj",
          "x -y",
          "arc",
          "arc",
          "x"};
}

// Names parameterised tests after their case's `name`.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& case_info) const {
    return case_info.param.name;
  }
};

// The characters of screen row `y` from column `x`, `count` of them.
inline std::string ScreenRow(const Screen& screen, int x, int y, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += static_cast<char>(screen.At(x + i, y).character);
  return text;
}

// HostDrivesTest with the editor's services: tests call StartIn first.
class EditorHostTest : public HostDrivesTest {
 protected:
  // Starts the file services with the process in C:`start` (host path
  // below C:, made when missing).
  void StartIn(const std::string& start) {
    HostDrivesTest::StartIn(start);
    if (HasFatalFailure()) return;
    fileutil_ = std::make_unique<FileUtil>(*fs_, handles_);
  }

  void MakeDir(const std::string& relative_to_c) {
    std::filesystem::create_directories(C(relative_to_c));
  }

  // An editor over the started file services, reading `keys`.
  Editor& MakeEditor(const std::string& keys, std::vector<std::string> environment = {}) {
    keyboard_ = std::make_unique<ScriptedKeyboard>(keys);
    screen_ = std::make_unique<Screen>(nullptr, Temp("screen.log"), Temp("screen.dump"));
    environment_ = std::move(environment);
    editor_ = std::make_unique<Editor>(Editor{
        EditorState{},
        EditorServices{*fs_, *screen_, *keyboard_, console_, *fileutil_, environment_}});
    editor_->state.StartDrive = fs_->CurrentDrive();
    EXPECT_EQ(
        fs_->GetCurrentDirectory(editor_->state.StartDrive, &editor_->state.StartDir),
        kDosOk);
    return *editor_;
  }

  std::string ScreenLog() const { return ReadHostFile(Temp("screen.log")); }
  std::string ScreenDump() const { return ReadHostFile(Temp("screen.dump")); }
  std::string CurrentDosDirectory(int drive) const {
    std::string directory;
    EXPECT_EQ(fs_->GetCurrentDirectory(drive, &directory), kDosOk);
    return directory;
  }

  FakeOutputHandles handles_;
  std::unique_ptr<FileUtil> fileutil_;
  std::unique_ptr<ScriptedKeyboard> keyboard_;
  std::unique_ptr<Screen> screen_;
  RecordingConsole console_;
  std::vector<std::string> environment_;
  std::unique_ptr<Editor> editor_;
};

}  // namespace zelm
