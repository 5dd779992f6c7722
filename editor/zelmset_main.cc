// zelmset: edits zelmor.cfg in the current directory, field by field.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "fileutil/file_util.h"
#include "platform/console.h"
#include "platform/drive_table.h"
#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/output_handles.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/program_exit.h"
#include "platform/program_info.h"
#include "platform/screen.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"

namespace {

// Usage text handed, with the program name, to both argument checks that run first in main.
constexpr std::string_view kUsage =
    "Usage: zelmset\n"
    "       zelmset --help | --version\n"
    "\n"
    "Edits zelmor.cfg in the current directory: once through the 26 settings,\n"
    "full screen, then writes the file (CR LF lines) and warns about programs\n"
    "it cannot find along PATH. Ctrl-C leaves the file as it was.\n"
    "\n"
    "Drive letters map onto host directories with ZELM_DRIVE_<letter>=DIR\n"
    "(C: is / unless mapped). See zelmset(1).\n";

}  // namespace

int main(int argc, char** argv) {
  zelm::AnswerInfoOption(argc, argv, {"zelmset", kUsage});
  zelm::RefuseAnyWord(argc, argv, {"zelmset", kUsage});
  zelm::InstallInterruptHandler();
  zelm::Environment environment = zelm::Environment::FromProcess();
  // The drive table is built from the host environment strings; per the usage text, that is where
  // the ZELM_DRIVE_<letter>=DIR mappings are read.
  zelm::DriveTable drives = zelm::DriveTable::FromEnvironment(environment.HostStrings());
  std::string error;
  // Start returns null on failure and fills error; the program then prints that text after a
  // "zelmset: " prefix and exits with status 1 before any terminal is opened.
  std::unique_ptr<zelm::PosixDosFileSystem> fs =
      zelm::PosixDosFileSystem::Start(drives, &error);
  if (!fs) {
    std::fprintf(stderr, "zelmset: %s\n", error.c_str());
    zelm::ExitProgram(1);
  }
  zelm::PosixOutputHandles handles;
  zelm::FileUtil fileutil(*fs, handles);
  // The DOS form of the environment depends on the drive table, so it is built only after the
  // drives are known.
  std::vector<std::string> dos_environment = environment.DosStrings(drives);
  zelm::StdoutConsole console;
  std::unique_ptr<zelm::Display> display = zelm::OpenTerminalDisplay(false);
  // Carries the editor's result out of the inner block to ExitProgram.
  int status = 0;
  {
    // Screen and keyboard get the display's raw pointer, so they live in this inner block and are
    // destroyed before display.reset() closes the display. An unset ZELM_SCREEN_LOG or
    // ZELM_SCREEN_DUMP is passed as an empty string.
    zelm::Screen screen(display.get(), environment.Get("ZELM_SCREEN_LOG").value_or(""),
                        environment.Get("ZELM_SCREEN_DUMP").value_or(""));
    zelm::TerminalKeyboard keyboard(display.get());
    zelm::Editor editor{
        zelm::EditorState{},
        zelm::EditorServices{*fs, screen, keyboard, console, fileutil, dos_environment}};
    status = zelm::RunEditor(editor);
  }
  // Closes the display explicitly, after everything that used its pointer is gone and before the
  // process ends.
  display.reset();
  zelm::ExitProgram(status);
}
