// zelmcheck [options] FILE...: tests uploads where a BBS keeps them, with the
// archivers and scanner of a zelmor.cfg, and says so in its exit status.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_run.h"
#include "checker/host_names.h"
#include "checker/options.h"
#include "checker/outcome.h"
#include "checker/watch.h"
#include "config/configuration.h"
#include "fileutil/file_util.h"
#include "platform/child_confinement.h"
#include "platform/child_temp_directory.h"
#include "platform/clock.h"
#include "platform/drive_table.h"
#include "platform/environment.h"
#include "platform/host_files.h"
#include "platform/interrupt.h"
#include "platform/output_handles.h"
#include "platform/posix_archive_examiner.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/posix_file_watch.h"
#include "platform/posix_program_runner.h"
#include "platform/private_workspace.h"
#include "platform/program_info.h"
#include "platform/run_settings.h"
#include "platform/time_zone.h"

namespace {

void Put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int Trouble(const std::string& message) {
  Put(stderr, "zelmcheck: " + message + "\n");
  return zelm::kExitTrouble;
}

// --watch: each file that arrives is checked where it lies, in a workspace
// of its own; the watcher moves the rejected ones.
int Watch(const zelm::CheckOptions& options, const zelm::Configuration& config,
          const std::string& work_base, zelm::CheckServices& services,
          zelm::HostFiles& files) {
  using namespace zelm;
  const std::string cwd = files.WorkingDirectory();
  WatchSettings settings;
  for (const std::string& dir : options.watch_dirs) {
    if (!files.IsDirectory(dir)) return Trouble("no directory " + dir);
    settings.dirs.push_back(AbsoluteHostPath(cwd, dir));
  }
  settings.bad_dir = AbsoluteHostPath(cwd, options.bad_dir);
  settings.state_path = options.state_path.empty()
                            ? DefaultStatePath(settings.bad_dir)
                            : AbsoluteHostPath(cwd, options.state_path);
  settings.json = options.json;
  std::string error;
  std::unique_ptr<FileWatch> watch = StartPosixFileWatch(settings.dirs, &error);
  if (!watch) return Trouble(error);
  // A rejected upload moved there would come straight back as a new one.
  if (watch->Watches(settings.bad_dir))
    return Trouble("--bad-dir is a watched directory");
  CheckOptions one = options;
  one.watch_dirs.clear();
  one.bad_dir.clear();
  const CheckOneUpload check = [&](const std::string& file) {
    one.files = {file};
    std::string made_error;
    std::unique_ptr<PrivateWorkspace> workspace =
        PrivateWorkspace::Create(work_base, &made_error);
    if (!workspace) return CheckRun{{}, made_error};
    CheckRun run = CheckUploads(one, config, workspace->path(), services);
    // Starting a child let the stop signals through again; between two
    // files they wait for the watch, which ends cleanly.
    BlockStopSignals(true);
    return run;
  };
  const WatchOutput output{[](std::string_view text) {
                             Put(stdout, text);
                             std::fflush(stdout);
                           },
                           [](std::string_view text) { Put(stderr, text); }};
  return WatchUploads(settings, *watch, files, check, output);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelm;
  Environment environment = Environment::FromProcess();
  LookUpTimeZoneOnce();
  std::vector<std::string> words(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseCheckArguments(
      words, [&](std::string_view name) { return environment.Get(name); });
  const CheckOptions& options = parsed.options;
  if (!parsed.error.empty()) {
    Put(stderr, "zelmcheck: " + parsed.error + "\n" + UsageText());
    return kExitTrouble;
  }
  if (options.help) {
    Put(stdout, UsageText());
    return kExitAllPassed;
  }
  if (options.version) {
    // The package's version, as the other programs' --version says it.
    Put(stdout, "zelmcheck " + std::string(PackageVersion()) + "\n");
    return kExitAllPassed;
  }

  DriveTable drives = DriveTable::FromEnvironment(environment.HostStrings());
  std::string error;
  std::unique_ptr<PosixDosFileSystem> fs = PosixDosFileSystem::Start(drives, &error);
  if (!fs) return Trouble(error);
  PosixHostFiles files;
  const std::string cwd = files.WorkingDirectory();
  // Before any test: a package that judges by the file still being there
  // would take an upload that could not be moved for a pass.
  for (const std::string* dir : {&options.bad_dir, &options.good_dir}) {
    if (!dir->empty() && !files.IsDirectory(*dir)) return Trouble("no directory " + *dir);
  }

  // The configuration, read as zelmor reads it.
  std::optional<std::string> dos_config =
      DosPathOf(fs->drives(), AbsoluteHostPath(cwd, options.config_path));
  FileHandle handle = kInvalidHandle;
  if (!dos_config || fs->Open(*dos_config, OpenMode::kRead, &handle) != kDosOk) {
    return Trouble("cannot read the configuration " + options.config_path);
  }
  const Configuration config = ReadConfiguration(*fs, handle);
  IgnoreDosError(fs->Close(handle));  // only read from
  if (options.banner && config.BannerFile == "NONE") {
    return Trouble("--banner, but the configuration names no banner file");
  }

  // Children are confined when the kernel can (probed once); a run that
  // requires it and cannot have it tests nothing and holds nothing (the
  // check run says so in its log; a watch would never check anything).
  const RunSettings settings = ReadRunSettings(environment);
  SystemClock clock;
  const ConfinementStatus confinement = ProbeConfinement(
      ConfineModeFrom(environment.Get("ZELM_CONFINE")), KernelLandlockProbe());
  if (!options.watch_dirs.empty() && confinement.Refused()) {
    return Trouble(std::string(kConfinementRefused));
  }

  PosixOutputHandles handles;
  FileUtil fileutil(*fs, handles);
  // A session of its own and a time limit for each child are the runner's
  // business, as for zelmor; the children's output goes to the run's sinks
  // (the scanner's finding into the verdict, nothing else anywhere).
  // Their TMPDIR is a private directory beside the workspaces, removed at
  // the end.
  const std::string work_base = AbsoluteHostPath(cwd, options.work_base);
  std::unique_ptr<ChildTempDirectory> child_tmp =
      ChildTempDirectory::Create(work_base, "zelmcheck-tmp", &error);
  if (!child_tmp) return Trouble(error);
  PosixProgramRunner runner(
      *fs, environment, fs->drives(), clock,
      ChildSetup{confinement, child_tmp->path(), settings.child_time_limit});
  PosixArchiveExaminer examiner;
  NestedArchiveLook nested{examiner, NestLimitsFrom(environment)};
  CheckServices services{*fs, runner, clock, fileutil, files, fs->drives(), &nested};
  services.confinement = &confinement;
  if (!options.watch_dirs.empty())
    return Watch(options, config, work_base, services, files);

  // Removed at the end, and by the signal handlers on SIGINT, SIGTERM and
  // SIGHUP, which first kill the running child's process group.
  std::unique_ptr<PrivateWorkspace> workspace =
      PrivateWorkspace::Create(work_base, &error);
  if (!workspace) return Trouble(error);
  const CheckRun run = CheckUploads(options, config, workspace->path(), services);
  workspace.reset();
  if (!run.error.empty()) return Trouble(run.error);

  for (const CheckResult& result : run.results) {
    Put(stdout, options.json ? JsonLine(result) : TextLine(result));
    Put(stderr, Sentence(result));
  }
  std::fflush(stdout);
  return ExitStatus(run.results);
}
