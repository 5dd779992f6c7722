#include "editor/closing_checks.h"

#include "editor/config_file.h"
#include "editor/path_check.h"
#include "platform/dos_text.h"

namespace zelm {
namespace {

constexpr size_t kWarningNameWidth = 14;

// A plain file of that name (drive and directory allowed); hidden and system
// files and directories do not count.
bool PlainFileExists(DosFileSystem& fs, std::string_view name) {
  SearchEntry entry;
  return fs.FindFirst(name, 0, &entry) == kDosOk;
}

// The scanner as the tester will start it: a plain file of that name, or a
// bare name (no drive, no directory) found along the PATH, where the tester
// looks for it as for every program. Warning about a bare name the tester
// finds would send the sysop after a fault that is not there.
bool ScannerFound(Editor& e, const std::string& name) {
  if (PlainFileExists(e.services.fs, name)) return true;
  const bool bare = !name.empty() && name.find_first_of(":\\/") == std::string::npos;
  return bare && IsInPath(e.services.fileutil, e.services.environment, name);
}

}  // namespace

std::string PathWarning(std::string_view name) {
  std::string text = "Warning : ";
  text += name;
  if (name.size() < kWarningNameWidth) text.append(kWarningNameWidth - name.size(), ' ');
  text += " isn't in Path, please correct this ...";
  return text;
}

void WriteClosingChecks(Editor& e, DosError write_error) {
  Console& console = e.services.console;
  const Configuration& config = e.state.config;
  // The sysop must not leave believing the settings were kept.
  if (write_error != kDosOk) {
    console.Write(kConsoleLineBreak);
    console.Write("Warning : " + std::string(kEditorConfigName) +
                  "  couldn't be written, Dos Error Code " +
                  std::to_string(DosErrorNumber(write_error)));
    console.Write(kConsoleLineBreak);
  }
  if (!ScannerFound(e, config.ScannerProgram)) {
    console.Write(kConsoleLineBreak);
    console.Write("Warning : " + config.ScannerProgram +
                  "  isn't found, Please correct this ...");
    console.Write(kConsoleLineBreak);
  }
  auto check_path = [&](const std::string& name) {
    if (IsInPath(e.services.fileutil, e.services.environment, name)) return;
    console.Write(kConsoleLineBreak);
    console.Write(PathWarning(name));
  };
  check_path(config.MoveProgram);
  for (const std::string& program : config.ArchiverProgram) {
    if (!program.empty()) check_path(program);
  }
  // The ZIP banner is stamped by "pkzip" whatever the slots name (zip linked
  // under that name); the ARJ banner by the ARJ slot's program, checked above.
  const bool banner = !config.BannerFile.empty() && config.BannerFile != "NONE";
  bool zip_slot = false;
  for (const std::string& suffix : config.ArchiverSuffix) {
    if (EqualsIgnoringAsciiCase(suffix, "ZIP")) zip_slot = true;
  }
  if (banner && zip_slot) check_path("pkzip");
  console.Write(kConsoleLineBreak);
  console.Write(kConsoleLineBreak);
  console.Write("ZELMOR CFG File is Done, Thank you !!");
  console.Write(kConsoleLineBreak);
  console.Write(kConsoleLineBreak);
}

}  // namespace zelm
