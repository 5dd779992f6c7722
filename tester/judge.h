// The tester's one entry for judging uploads. zelmor's run and zelmcheck both
// come through JudgeUploads; what it concludes comes back as verdicts and
// facts a program reads, never as text to parse.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "fileutil/file_util.h"
#include "platform/archive_entries.h"
#include "platform/child_confinement.h"
#include "platform/clock.h"
#include "platform/dos_filesystem.h"
#include "platform/host_files.h"
#include "platform/program_runner.h"
#include "tester/nest_limits.h"
#include "tester/verdict.h"

namespace zelm {

struct Tester;

struct UploadJudgement {
  std::string name;       // in the download directory
  UploadVerdict verdict;  // kNotJudged when the upload was not there
  UploadNotes notes;
};

// The start of a run: StartDrive and StartDir, the archiver suffixes
// upper-cased, the run's date and time, the drives of the four paths.
void BeginRun(Tester& t);

// Every upload of UploadList through the pipeline, and what was concluded
// of each: a child that ran out of time is named as what decided, a listing
// that ran out of time as a damaged archive.
std::vector<UploadJudgement> JudgeUploads(Tester& t);

// Where a run without screen or caller works: DOS paths of existing
// directories, and of the file its log lines go to.
struct HeadlessPlaces {
  std::string download;  // the uploads lie here; one that passes stays
  std::string work;
  std::string bad;
  std::string log;
};

struct HeadlessUpload {
  std::string name;        // in the download directory
  std::string shown_name;  // as whoever asked knows it, for the findings
};

struct HeadlessServices {
  DosFileSystem& fs;
  ProgramRunner& runner;
  Clock& clock;
  FileUtil& fileutil;
  HostFiles& files;
  ArchiveEntryLister& entries;
  // Archives inside archives, as zelmor looks into them; none: only the
  // configured extraction unpacks anything.
  NestedArchiveLook* nested = nullptr;
  // Whether the children are confined; without it nothing is said of it.
  const ConfinementStatus* confinement = nullptr;
};

// The tester with a null screen and caller line, on the board's archivers,
// scanner and date of `config` but in the directories of `places`: no report
// file, no move program (uploads move between the places in-process), the
// banner only when `banner`. No child's output reaches anything but the
// scanner's findings.
class HeadlessTester {
 public:
  HeadlessTester(const Configuration& config, const HeadlessPlaces& places, bool banner,
                 HeadlessServices services);
  ~HeadlessTester();
  HeadlessTester(const HeadlessTester&) = delete;
  HeadlessTester& operator=(const HeadlessTester&) = delete;

  // One judgement per upload, in order.
  std::vector<UploadJudgement> Judge(const std::vector<HeadlessUpload>& uploads);
  // One more line of the log, as zelmor writes its own.
  void Log(std::string_view line);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace zelm
