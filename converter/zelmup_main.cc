// zelmup: converts zelmor.cfg in the current directory from layout 1.08 to 1.10.
#include <cstdio>
#include <memory>
#include <string>

#include "converter/converter.h"
#include "platform/console.h"
#include "platform/drive_table.h"
#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/program_exit.h"

int main() {
  // Ctrl-C ends the program with exit code 31 at any point.
  zelm::InstallInterruptHandler();
  zelm::Environment environment = zelm::Environment::FromProcess();
  std::string error;
  std::unique_ptr<zelm::PosixDosFileSystem> fs = zelm::PosixDosFileSystem::Start(
      zelm::DriveTable::FromEnvironment(environment.HostStrings()), &error);
  if (!fs) {
    std::fprintf(stderr, "zelmup: %s\n", error.c_str());
    zelm::ExitProgram(1);
  }
  zelm::StdoutConsole console;
  zelm::ExitProgram(zelm::RunConverter(*fs, console));
}
