// A tiny program for the terminal tests: opens a window on the terminal,
// then writes every key byte it reads, in hex, one per line, to the file
// named by its argument. Enter ends it with exit code 0; Ctrl-C with 31.
#include <cstdio>
#include <string>

#include "platform/interrupt.h"
#include "platform/keyboard.h"
#include "platform/program_exit.h"
#include "platform/screen.h"
#include "platform/terminal_display.h"
#include "platform/terminal_keyboard.h"

namespace {

void Append(const std::string& path, const std::string& line) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) return;
  std::fputs(line.c_str(), file);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: keyboard_probe OUTPUT-FILE\n", stderr);
    return 2;
  }
  std::string output = argv[1];
  zelm::InstallInterruptHandler();
  std::unique_ptr<zelm::Display> display = zelm::OpenTerminalDisplay(false);
  zelm::Screen screen(display.get(), "", "");
  zelm::WindowId window = screen.Open({"ProbeWindow", 10, 5, 69, 15, 15, 1, 15, 1});
  screen.SetTitle(window, "ZELM PROBE WINDOW");
  screen.Write("Press keys; Enter ends.");
  zelm::TerminalKeyboard keyboard(display.get());
  Append(output, display ? "ready display\n" : "ready headless\n");

  bool extended = false;
  for (;;) {
    uint8_t key = keyboard.ReadKey();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X\n", key);
    Append(output, hex);
    if (key == zelm::kKeyEnter && !extended) break;
    extended = !extended && key == zelm::kKeyExtended;
  }
  screen.Close(window);
  zelm::ExitProgram(0);
}
