// zelmor [configuration directory] [uploads ...]: the upload tester.
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fileutil/file_util.h"
#include "platform/archive_entries.h"
#include "platform/caller_line.h"
#include "platform/caller_terminal.h"
#include "platform/child_confinement.h"
#include "platform/child_temp_directory.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/drive_table.h"
#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/option_words.h"
#include "platform/output_handles.h"
#include "platform/posix_archive_examiner.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/posix_program_runner.h"
#include "platform/posix_work_directory_host.h"
#include "platform/process_user.h"
#include "platform/program_info.h"
#include "platform/run_settings.h"
#include "platform/screen.h"
#include "platform/terminal_display.h"
#include "platform/time_zone.h"
#include "tester/child_watch.h"
#include "tester/door_options.h"
#include "tester/nest_limits.h"
#include "tester/run.h"
#include "tester/usage_reason.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: zelmor [DOOR-OPTIONS] [CONFIGDIR [UPLOAD...]]\n"
    "       zelmor --help | --version\n"
    "\n"
    "Tests the uploads of a BBS: archives are listed and unpacked by the\n"
    "configured archivers and scanned, dates and entry names are checked, and\n"
    "each upload is moved to the good or the bad directory.\n"
    "\n"
    "  CONFIGDIR  DOS path of the directory that holds zelmor.cfg, zelmor.log\n"
    "             and the drop file (C:\\BBS); without it, the current directory\n"
    "  UPLOAD     upload name or DOS wildcard pattern (*.ZIP), looked up in the\n"
    "             download directory\n"
    "\n"
    "Drive letters map onto host directories with ZELM_DRIVE_<letter>=DIR\n"
    "(C: is / unless mapped). See zelmor(1).\n"
    "\n"
    "Door options, before CONFIGDIR, in place of environment words:\n"
    "  --drive X=DIR     ZELM_DRIVE_X=DIR\n"
    "  --drop FILE       ZELM_DROP_FILE=FILE\n"
    "  --port WHERE      the caller's line (stdout, fd:N, a path) for BasePort\n"
    "  --env NAME=VALUE  any other, such as UNZIP=-C\n";

// Standard output is the caller's line: no text of the local screen goes there.
class SilentConsole : public zelm::Console {
 public:
  void Write(std::string_view) override {}
};

// Nothing is tested: the DOS text stays on standard output, the reason goes
// to standard error, and the status says so.
int Refuse(std::string_view why) {
  std::cerr << "zelmor: " << why << '\n';
  return zelm::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelm;
  AnswerInfoOption(argc, argv, {"zelmor", kUsage});
  InstallInterruptHandler();
  // The door options say what environment words would say, and feed the
  // same values: nothing below knows which of the two it came from. Any
  // other option word is refused, never taken for the configuration.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const DoorOptions door = ParseDoorOptions(arguments);
  StdoutConsole console;
  if (!door.error.empty()) {
    WriteUsageStop(console);
    return Refuse(door.error);
  }
  const OptionSplit words = SplitOptionWords(
      std::span<const std::string>(arguments).subspan(door.consumed), kZelmorOptions);
  if (!words.error.empty()) {
    WriteUsageStop(console);
    return Refuse(words.error);
  }
  Environment environment(WithEnvironmentWords(Environment::FromProcess().HostStrings(),
                                               door.environment_words));
  LookUpTimeZoneOnce();
  const RunSettings settings = ReadRunSettings(environment);
  DriveTable drives = DriveTable::FromEnvironment(environment.HostStrings());
  std::string error;
  std::unique_ptr<PosixDosFileSystem> fs = PosixDosFileSystem::Start(drives, &error);
  if (!fs) {
    std::cerr << "zelmor: " << error << '\n';
    return 1;
  }
  SystemClock clock;
  PosixOutputHandles handles;
  FileUtil fileutil(*fs, handles);
  HostArchiveEntryLister entries(*fs);
  // Children share nothing in /tmp with other runs, and are confined when
  // the kernel can (probed once).
  const ConfinementStatus confinement = ProbeConfinement(
      ConfineModeFrom(environment.Get("ZELM_CONFINE")), KernelLandlockProbe());
  std::string tmp_error;
  std::unique_ptr<ChildTempDirectory> child_tmp = ChildTempDirectory::Create(
      environment.Get("TMPDIR").value_or(""), "zelmor-tmp", &tmp_error);
  PosixProgramRunner posix_runner(
      *fs, environment, fs->drives(), clock,
      ChildSetup{confinement, child_tmp ? child_tmp->path() : "",
                 settings.child_time_limit});
  WatchedRunner runner(posix_runner);
  PosixWorkDirectoryHost work_host(clock, settings.lock_wait);
  PosixArchiveExaminer examiner;
  NestedArchiveLook nested{examiner, NestLimitsFrom(environment)};

  TesterState state;
  state.arguments = words.operands;
  state.DropFileHostPath = environment.Get("ZELM_DROP_FILE").value_or("");
  state.RunsAsRoot = RunsAsRoot();
  state.DosPath = environment.DosPathValue(fs->drives());
  if (!BeginTester(state, *fs, console)) {
    return Refuse(ConfigurationProblem(state, *fs, fs->drives()));
  }

  // The configuration names the caller's line, and only then is it known
  // whether standard output is the caller's (never to be drawn on) or the
  // sysop's terminal; so the screen is made after the configuration is read.
  // The line keeps its own copy of the original standard output, which
  // stays the caller's while handles 1 and 2 are hidden for children.
  const Environment line_environment =
      door.port
          ? Environment(WithEnvironmentWords(environment.HostStrings(),
                                             {PortWord(state.PortAddress, *door.port)}))
          : environment;
  CallerLine caller(OpenCallerSink(CallerLineTarget(state.PortAddress, line_environment)),
                    clock, CallerLineOptions{MicrosOf(settings.caller_stall), true});
  const bool stdout_is_caller = CallerLineIsStdout(state.PortAddress, line_environment);
  // The caller's keys stop nothing: only the sysop's and the BBS's do.
  std::optional<CallerKeysOff> caller_keys;
  if (stdout_is_caller) {
    caller_keys.emplace(1);
    KeepStandardHandlesOffTheCallersLine();
  }
  SilentConsole silent;
  Console& plain_screen = stdout_is_caller ? static_cast<Console&>(silent) : console;
  std::unique_ptr<Display> display = OpenTerminalDisplay(stdout_is_caller);
  Screen screen(display.get(), environment.Get("ZELM_SCREEN_LOG").value_or(""),
                environment.Get("ZELM_SCREEN_DUMP").value_or(""));

  Tester t{std::move(state),
           TesterServices{*fs, screen, plain_screen, caller, runner, clock, fileutil,
                          entries, &work_host, &nested}};
  t.services.confinement = &confinement;
  runner.Attach(&t);
  return ContinueTester(t);
}
