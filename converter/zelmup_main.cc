// zelmup: converts zelmor.cfg in the current directory from layout 1.08 to 1.10.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "converter/converter.h"
#include "platform/console.h"
#include "platform/drive_table.h"
#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/program_exit.h"
#include "platform/program_info.h"

namespace {

// The one usage text handed to both argument checks below, so each of them prints the same words.
constexpr std::string_view kUsage =
    "Usage: zelmup\n"
    "       zelmup --help | --version\n"
    "\n"
    "Converts zelmor.cfg in the current directory from layout 1.08 to layout\n"
    "1.10: an empty first line (the BBS type) is put in front of the 25 old\n"
    "lines. Run zelmset afterwards to fill it in. No copy of the old file is\n"
    "kept; a file whose first line is not a com port number (layout 1.10\n"
    "already) is left as it is. See zelmup(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // The info options are answered before RefuseAnyWord runs, which would otherwise take --help and
  // --version for words it refuses.
  zelm::AnswerInfoOption(argc, argv, {"zelmup", kUsage});
  zelm::RefuseAnyWord(argc, argv, {"zelmup", kUsage});
  // Ctrl-C ends the program with exit code 31 at any point.
  zelm::InstallInterruptHandler();
  zelm::Environment environment = zelm::Environment::FromProcess();
  std::string error;
  // The drive table comes from the process environment's host strings; when Start fails it returns
  // no file system and leaves the reason in `error`.
  std::unique_ptr<zelm::PosixDosFileSystem> fs = zelm::PosixDosFileSystem::Start(
      zelm::DriveTable::FromEnvironment(environment.HostStrings()), &error);
  if (!fs) {
    std::fprintf(stderr, "zelmup: %s\n", error.c_str());
    zelm::ExitProgram(1);
  }
  zelm::StdoutConsole console;
  // Whatever RunConverter returns becomes the exit code.
  zelm::ExitProgram(zelm::RunConverter(*fs, console));
}
