// One zelmcheck run: each upload copied under a safe name into a private
// download directory, the tester's pipeline run over the copies, and the
// verdicts carried back to the originals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checker/options.h"
#include "checker/outcome.h"
#include "config/configuration.h"
#include "fileutil/file_util.h"
#include "platform/child_confinement.h"
#include "platform/clock.h"
#include "platform/dos_filesystem.h"
#include "platform/drive_table.h"
#include "platform/host_files.h"
#include "platform/program_runner.h"
#include "tester/judge.h"

namespace zelm {

struct CheckServices {
  DosFileSystem& fs;
  ProgramRunner& runner;
  Clock& clock;
  FileUtil& fileutil;
  HostFiles& files;
  const DriveTable& drives;
  // Archives inside archives, as zelmor looks into them.
  NestedArchiveLook* nested = nullptr;
  // Whether the children are confined; without it nothing is said of it.
  const ConfinementStatus* confinement = nullptr;
};

// What zelmcheck says when it must confine the children and cannot.
inline constexpr std::string_view kConfinementRefused =
    "children cannot be confined: the kernel has no Landlock (ZELM_CONFINE=require); "
    "nothing tested";

// The copy's name for upload number `index` (from 1): "U<index>." and the
// upload's suffix upper-cased, anything but letters and digits made "_".
// So no name a caller chose ever reaches a command tail or a pattern.
std::string SnapshotName(size_t index, std::string_view host_name);

struct CheckRun {
  std::vector<CheckResult> results;
  std::string error;  // set when nothing could be tested at all
};

// `workspace` is the run's private directory (absolute, existing, empty);
// `config` the loaded zelmor.cfg. The log goes to options.log_path when set.
CheckRun CheckUploads(const CheckOptions& options, const Configuration& config,
                      const std::string& workspace, CheckServices& services);

}  // namespace zelm
