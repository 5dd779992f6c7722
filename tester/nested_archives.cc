#include "tester/nested_archives.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_probe.h"
#include "platform/dos_text.h"
#include "tester/child_rules.h"
#include "tester/device_entry_name.h"
#include "tester/display.h"
#include "tester/hidden_run.h"
#include "tester/pipeline.h"
#include "tester/places.h"
#include "tester/report.h"
#include "tester/results.h"
#include "tester/upload_words.h"
#include "tester/verdicts.h"
#include "tester/worktree.h"

namespace zelm {
namespace {

// The unpacker of the kinds no slot takes (libarchive's own tool).
constexpr std::string_view kBsdtar = "bsdtar";
constexpr std::string_view kBsdcat = "bsdcat";
// The result word the pipeline gets for a problem the tester found itself,
// as the device-name test's failing verdict.
constexpr uint16_t kFoundByTester = 1;

struct Problem {
  std::string_view reason;  // kReasonArchive or kReasonDevice
  std::string text;
  uint16_t result = kFoundByTester;
};

// An archive to look into. `relative` is below the work directory, '/'
// separated; the upload itself has none and is named by its own paths.
struct Item {
  std::string relative;
  int level = 0;
  bool carved = false;  // cut from behind a program
  // The first bytes and the size, when the listing read them already.
  std::optional<TreeFile> listed{};
};

// One look inside, from the first archive to the last.
struct Look {
  Tester& t;
  NestedArchiveLook& nested;
  std::string work_host;  // the work directory's host path
  std::string work_dos;   // and its DOS path, drive included
  int64_t deadline = 0;
  uint64_t bytes = 0;
  uint64_t entries = 0;
  int fresh_names = 0;
  std::deque<Item> items{};
};

std::string DosRelative(std::string_view relative) {
  std::string text(relative);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// A name that reaches an archiver as itself: one word, no pattern, no
// redirection, nothing a DOS path would read otherwise.
bool IsPlainWord(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '.' && c != '_' && c != '-' && c != '~' && c != '/') {
      return false;
    }
  }
  return name.front() != '-';
}

std::string Parent(std::string_view relative) {
  const size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(relative.substr(0, slash));
}

std::string Joined(std::string_view directory, std::string_view name) {
  return directory.empty() ? std::string(name)
                           : std::string(directory) + "/" + std::string(name);
}

// Where a problem lies: the archive's path below the work directory; for
// the upload itself nothing (the log line names the upload).
std::string At(std::string_view shown) {
  return shown.empty() ? "" : " : " + std::string(shown);
}

std::string HostOf(const Look& look, std::string_view relative) {
  return relative.empty() ? look.work_host : look.work_host + "/" + std::string(relative);
}

std::string DosOf(const Look& look, std::string_view relative) {
  return relative.empty() ? look.work_dos : look.work_dos + "\\" + DosRelative(relative);
}

bool Exists(Look& look, std::string_view relative) {
  uint16_t attributes = 0;
  return look.t.services.fs.GetAttributes(DosOf(look, relative), &attributes) == kDosOk;
}

// A new directory beside the archive at `relative`: its name and a "~", or
// a name of the tester's own when that is no plain word or is taken.
std::optional<std::string> NewDirectoryBeside(Look& look, std::string_view relative) {
  const std::string parent = Parent(relative);
  std::string name =
      Joined(parent, std::string(relative.substr(relative.rfind('/') + 1)) + "~");
  while (!IsPlainWord(name) || Exists(look, name)) {
    name = Joined(parent, "~NEST" + std::to_string(++look.fresh_names));
  }
  if (look.t.services.fs.MakeDirectory(DosOf(look, name)) != kDosOk) return std::nullopt;
  return name;
}

std::string SuffixFor(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kSevenZip:
      return "7Z";
    case ArchiveFormat::kRar4:
    case ArchiveFormat::kRar5:
      return "RAR";
    case ArchiveFormat::kCab:
      return "CAB";
    default:
      return std::string(SlotSuffixOf(format));
  }
}

std::optional<Problem> CheckTime(const Look& look) {
  if (look.t.services.clock.MonotonicMicros() <= look.deadline) return std::nullopt;
  return Problem{kReasonArchive, "more than " +
                                     std::to_string(look.nested.limits.seconds) +
                                     " seconds spent inside"};
}

std::optional<Problem> CheckAmounts(const Look& look) {
  const NestLimits& limits = look.nested.limits;
  if (look.entries > limits.entries) {
    return Problem{kReasonArchive,
                   "more than " + std::to_string(limits.entries) + " entries inside"};
  }
  if (look.bytes > limits.bytes) {
    return Problem{kReasonArchive,
                   "more than " + std::to_string(limits.bytes >> 20) + " MB inside"};
  }
  return CheckTime(look);
}

// What the headers say against looking inside; `shown` names the archive
// ("" for the upload).
std::optional<Problem> CheckHeaders(Look& look, const std::string& shown,
                                    const ArchiveFacts& facts) {
  if (facts.volume) {
    return Problem{kReasonArchive, "volume of a multi-volume set" + At(shown)};
  }
  if (facts.encrypted_entry) {
    return Problem{kReasonArchive,
                   "encrypted member : " + Joined(shown, *facts.encrypted_entry)};
  }
  if (!facts.recognised || !facts.read_to_end) {
    return Problem{kReasonArchive,
                   "cannot be read to its end" + At(shown) + " (" + facts.problem + ")"};
  }
  for (const std::string& name : facts.names) {
    if (IsDeviceEntryName(name)) return Problem{kReasonDevice, Joined(shown, name)};
  }
  look.entries += facts.names.size();
  look.bytes += facts.declared_size;
  return CheckAmounts(look);
}

int SlotOf(const Configuration& config, std::string_view suffix) {
  if (suffix.empty()) return 0;
  for (size_t k = 0; k < kArchiverSlots; ++k) {
    if (config.ArchiverSuffix[k] == suffix) return static_cast<int>(k) + 1;
  }
  return 0;
}

// Runs the unpacker of `format` on the archive at `dos_path`, in the
// directory `into` (relative; "" for the work directory).
std::optional<Problem> RunUnpacker(Look& look, ArchiveFormat format, const Item& item,
                                   const ArchiveFacts& facts, const std::string& dos_path,
                                   const std::string& into, const std::string& shown) {
  Tester& t = look.t;
  TesterState& s = t.state;
  DosFileSystem& fs = t.services.fs;
  // A ZIP cut from behind a program keeps the offsets of the whole file;
  // bsdtar finds its entries all the same, unzip does not.
  const bool carved_zip = item.carved && format == ArchiveFormat::kZip;
  const int slot = carved_zip ? 0 : SlotOf(s.config, SlotSuffixOf(format));
  const bool by_bsdtar =
      slot == 0 && format != ArchiveFormat::kArc && format != ArchiveFormat::kArj;
  if (slot == 0 && !by_bsdtar) {
    return Problem{kReasonArchive,
                   "no archiver for " + std::string(FormatName(format)) + At(shown)};
  }
  if (fs.SelectDrive(s.WorkDrive) != kDosOk ||
      fs.ChangeDirectory(DosOf(look, into)) != kDosOk) {
    ReturnToStart(t);
    return Problem{kReasonArchive, "cannot be unpacked here" + At(shown)};
  }
  std::string program;
  uint16_t result = 0;
  if (facts.single_file) {
    program = std::string(kBsdcat);
    if (!IsPlainWord(item.relative.empty() ? t.Upload().name : item.relative)) {
      ReturnToStart(t);
      return Problem{kReasonArchive, "cannot be named to bsdcat" + At(shown)};
    }
    ProgramCall call = CommandCallFor(program + " " + dos_path + " >UNPACKED");
    call.rules = RulesFor(t, ChildStep::kExtraction);
    result = RunHidden(t, call);
  } else if (slot != 0) {
    const size_t k = static_cast<size_t>(slot - 1);
    program = s.config.ArchiverProgram[k];
    result = RunHidden(t, StepCall(t, ChildStep::kExtraction, program,
                                   "  " + s.config.ArchiverOptions[k] + " " + dos_path));
  } else {
    program = std::string(kBsdtar);
    // Owners and modes of a stranger's files are not the board's.
    result = RunHidden(
        t, StepCall(t, ChildStep::kExtraction, program,
                    " -x --no-same-owner --no-same-permissions -f " + dos_path));
  }
  ReturnToStart(t);
  if (result == 0) return std::nullopt;
  const std::string why =
      result == kProgramTimedOut ? "timed out" : "exit " + std::to_string(result);
  return Problem{
      kReasonArchive,
      "cannot be read to its end" + At(shown) + " (" + program + " " + why + ")", result};
}

// What the unpacker left in `into`, queued one level deeper.
std::optional<Problem> QueueUnpacked(Look& look, const std::string& into, int level) {
  std::vector<TreeFile> files;
  // A directory that cannot be listed fails the walk's scan.
  look.nested.examiner.ListFiles(HostOf(look, into), /*with_sizes=*/true, &files);
  for (const TreeFile& file : files) {
    look.entries += 1;
    look.bytes += file.size;
    look.items.push_back(Item{Joined(into, file.relative), level, false, file});
  }
  return CheckAmounts(look);
}

// An archive at `host_path` (the upload itself, or a file of the work
// tree): checked by its headers, then unpacked.
std::optional<Problem> Unpack(Look& look, const Item& item, ArchiveFormat format,
                              const std::string& host_path, std::string dos_path,
                              const std::string& shown) {
  if (item.level > look.nested.limits.depth) {
    return Problem{kReasonArchive, "nested deeper than " +
                                       std::to_string(look.nested.limits.depth) +
                                       " levels" + At(shown)};
  }
  const ArchiveFacts facts = look.nested.examiner.Inspect(host_path, format);
  if (std::optional<Problem> problem = CheckHeaders(look, shown, facts)) return problem;

  std::string into;  // the work directory itself for the upload
  if (!item.relative.empty()) {
    std::string relative = item.relative;
    if (!IsPlainWord(relative)) {
      // Blanks or odd bytes in the path would reach the archiver as
      // other words: the archive gets a name of the tester's own.
      std::string plain;
      do {
        plain = "~NEST" + std::to_string(++look.fresh_names) + "." + SuffixFor(format);
      } while (Exists(look, plain));
      if (look.t.services.fs.Rename(DosOf(look, relative), DosOf(look, plain)) !=
          kDosOk) {
        return Problem{kReasonArchive, "cannot be renamed for its unpacker" + At(shown)};
      }
      relative = plain;
    }
    dos_path = DosOf(look, relative);
    std::optional<std::string> beside = NewDirectoryBeside(look, relative);
    if (!beside)
      return Problem{kReasonArchive, "no directory to unpack into" + At(shown)};
    into = *beside;
  }
  if (std::optional<Problem> problem =
          RunUnpacker(look, format, item, facts, dos_path, into, shown)) {
    return problem;
  }
  return QueueUnpacked(look, into, item.level + 1);
}

// A program with an archive behind its load image: the archive is cut out
// into a directory beside it and looked into at the same level.
// Where a program's own bytes end: behind the last section of a Windows
// program, behind the load image of a DOS one; nothing for no program.
std::optional<uint64_t> ProgramEnd(ArchiveExaminer& examiner,
                                   const std::string& host_path, std::string_view head) {
  const std::optional<uint64_t> image_end = MzImageEnd(head);
  const std::optional<uint64_t> pe_at = PeHeaderOffset(head);
  if (!image_end || !pe_at) return image_end;
  std::string headers;
  uint64_t ignored = 0;
  if (!examiner.ReadBytes(host_path, *pe_at, kPeHeaderBytes, &headers, &ignored))
    return image_end;
  const std::optional<uint64_t> sections_end = PeSectionsEnd(headers);
  return sections_end ? sections_end : image_end;
}

std::optional<Problem> LookBehindProgram(Look& look, const Item& item,
                                         const std::string& host_path,
                                         std::string_view head, uint64_t size) {
  const std::optional<uint64_t> end = ProgramEnd(look.nested.examiner, host_path, head);
  if (!end || *end >= size) return std::nullopt;
  std::string tail;
  uint64_t ignored = 0;
  if (!look.nested.examiner.ReadBytes(host_path, *end, kSniffBytes, &tail, &ignored)) {
    return std::nullopt;
  }
  const ArchiveFormat format = SniffArchive(tail);
  if (!CanFollowProgram(format)) return std::nullopt;
  const std::string& shown = item.relative;
  std::string into;
  if (!item.relative.empty()) {
    std::optional<std::string> beside = NewDirectoryBeside(look, item.relative);
    if (!beside)
      return Problem{kReasonArchive, "no directory to unpack into" + At(shown)};
    into = *beside;
  }
  const std::string carved = Joined(into, "SFX." + SuffixFor(format));
  if (!look.nested.examiner.CopyTail(host_path, *end, HostOf(look, carved))) {
    return Problem{kReasonArchive, "cannot be cut from its program" + At(shown)};
  }
  look.bytes += size - *end;
  look.items.push_front(Item{carved, item.level, true});
  return CheckAmounts(look);
}

// One file of the work tree, or the upload itself (empty `relative`).
std::optional<Problem> LookAt(Look& look, const Item& item, bool unpack_upload) {
  Tester& t = look.t;
  std::string host_path, dos_path, shown;
  if (item.relative.empty()) {
    const std::optional<std::string> directory =
        t.services.fs.HostPath(t.state.config.DownloadPath);
    if (!directory) return std::nullopt;
    host_path = *directory + "/" + t.Upload().name;
    dos_path = UploadPathIn(t, t.state.config.DownloadPath);
  } else {
    host_path = HostOf(look, item.relative);
    shown = item.relative;
  }
  std::string head;
  uint64_t size = 0;
  if (item.listed) {
    head = item.listed->head;
    size = item.listed->size;
  } else if (!look.nested.examiner.ReadBytes(host_path, 0, kSniffBytes, &head, &size)) {
    return std::nullopt;  // no plain file: the scan judges it
  }
  const ArchiveFormat format = SniffArchive(head);
  if (format == ArchiveFormat::kNone) {
    if (item.relative.empty() && !unpack_upload) return std::nullopt;
    return LookBehindProgram(look, item, host_path, head, size);
  }
  if (item.relative.empty() && !unpack_upload) {
    // Unpacked by its slot's archiver already: its headers still count.
    const ArchiveFacts facts = look.nested.examiner.Inspect(host_path, format);
    return CheckHeaders(look, shown, facts);
  }
  return Unpack(look, item, format, host_path, dos_path, shown);
}

std::optional<Look> StartLook(Tester& t) {
  if (t.services.nested == nullptr) return std::nullopt;
  const std::string work_dos = DriveLetterText(t.state.WorkDrive) + t.state.WorkDir;
  const std::optional<std::string> work_host = t.services.fs.HostPath(work_dos);
  if (!work_host) return std::nullopt;
  Look look{t, *t.services.nested, *work_host, work_dos};
  look.deadline =
      t.services.clock.MonotonicMicros() + t.services.nested->limits.seconds * 1'000'000;
  return look;
}

std::optional<Problem> LookThrough(Look& look) {
  while (!look.items.empty()) {
    const Item item = std::move(look.items.front());
    look.items.pop_front();
    if (std::optional<Problem> problem = LookAt(look, item, false)) return problem;
  }
  return std::nullopt;
}

void SayNotLookedInto(Tester& t, const Problem& problem) {
  TesterState& s = t.state;
  JudgeFail(t, problem.reason, problem.text);
  const std::string what =
      problem.reason == kReasonDevice ? "device name inside, " : "not looked into, ";
  Show(t, s.ExecutionWindow, "Archive " + what + problem.text);
  ShowLineEnd(t, s.ExecutionWindow);
  const std::string line = "NESTED ARCHIVE, " + what + problem.text + " : " +
                           t.Upload().name + " < " + s.CallerLine;
  AppendLogLine(t, line);
  if (s.config.ReportFile != "NONE") {
    ReturnToStart(t);
    const FileHandle file = OpenForAdding(t, s.config.ReportFile);
    WriteStamp(t, file);
    // A report that cannot be written loses the line; the run goes on.
    IgnoreDosError(t.services.fs.Write(file, LogText(line)));
    IgnoreDosError(t.services.fs.Write(file, "\r\n"));
    IgnoreDosError(t.services.fs.Close(file));
  }
  s.LastResult = problem.result;
}

bool AlreadyJudged(const Tester& t) {
  const VerdictKind kind = t.state.UploadList[t.state.CurrentUpload].verdict.kind;
  return kind == VerdictKind::kFail || kind == VerdictKind::kUntested;
}

}  // namespace

void LookInsideUnpacked(Tester& t) {
  if (t.state.LastResult != 0 || AlreadyJudged(t)) return;
  std::optional<Look> look = StartLook(t);
  if (!look) return;
  std::optional<Problem> problem = LookAt(*look, Item{}, false);
  if (!problem) {
    std::vector<TreeFile> files;
    // A directory that cannot be listed fails the walk's scan.
    look->nested.examiner.ListFiles(look->work_host, /*with_sizes=*/false, &files);
    for (TreeFile& file : files) {
      std::string relative = file.relative;
      look->items.push_back(Item{std::move(relative), 1, false, std::move(file)});
    }
    problem = LookThrough(*look);
  }
  ReturnToStart(t);
  if (problem) SayNotLookedInto(t, *problem);
}

bool UploadShowsArchive(Tester& t) {
  if (t.services.nested == nullptr) return false;
  const std::optional<std::string> directory =
      t.services.fs.HostPath(t.state.config.DownloadPath);
  if (!directory) return false;
  const std::string path = *directory + "/" + t.Upload().name;
  ArchiveExaminer& examiner = t.services.nested->examiner;
  std::string head;
  uint64_t size = 0;
  if (!examiner.ReadBytes(path, 0, kSniffBytes, &head, &size)) return false;
  if (SniffArchive(head) != ArchiveFormat::kNone) return true;
  const std::optional<uint64_t> end = ProgramEnd(examiner, path, head);
  if (!end || *end >= size) return false;
  std::string tail;
  return examiner.ReadBytes(path, *end, kSniffBytes, &tail, &size) &&
         CanFollowProgram(SniffArchive(tail));
}

void ExtractByContent(Tester& t) {
  TesterState& s = t.state;
  ShowTestStep(t, kStepProcessing);
  ShowTestStep(t, kStepIntegrity);
  s.LastResult = 0;
  // Every upload is judged on its own files: unpacking starts only in an
  // empty work directory.
  std::optional<Look> look = PurgeWorkDirectory(t) ? StartLook(t) : std::nullopt;
  if (!look) {
    Show(t, s.ExecutionWindow, "Work directory cannot be emptied : " + s.config.WorkPath);
    ShowLineEnd(t, s.ExecutionWindow);
    AppendLogLine(t, "Work directory cannot be emptied, " + t.Upload().name +
                         " not unpacked < " + s.CallerLine);
    JudgeUntested(t, kReasonWorkDirectory, s.config.WorkPath);
    s.LastResult = kProgramNotStarted;
    return;
  }
  std::optional<Problem> problem = LookAt(*look, Item{}, true);
  if (!problem) problem = LookThrough(*look);
  ReturnToStart(t);
  if (problem) SayNotLookedInto(t, *problem);
}

}  // namespace zelm
