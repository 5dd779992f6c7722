// The line reader of the host file system, and zelmor.cfg read through it.
//
// Input: the bytes of a file. It is read line by line with a few field
// sizes until well past its end, and read once more as a configuration.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "fuzz/fuzz_support.h"
#include "platform/drive_table.h"
#include "platform/posix_dos_filesystem.h"

namespace zelm {
namespace {

using fuzz::Check;

constexpr char kEndOfFileMark = 0x1A;

bool EndsLine(char c) { return c == '\n' || c == kEndOfFileMark; }

struct Host {
  fuzz::ScratchDirectory scratch;
  std::unique_ptr<PosixDosFileSystem> fs;

  Host() {
    fuzz::MakeHostDirectory(scratch.Join("c"));
    if (chdir(scratch.Join("c").c_str()) != 0) fuzz::Die("chdir");
    DriveTable drives;
    drives.Map(3, scratch.Join("c"));
    std::string error;
    fs = PosixDosFileSystem::Start(drives, &error);
    if (fs == nullptr) fuzz::Die(error);
  }
};

Host& TheHost() {
  static Host host;
  return host;
}

FileHandle OpenOrDie(DosFileSystem& fs, std::string_view path) {
  FileHandle file = kInvalidHandle;
  Check(fs.Open(path, OpenMode::kRead, &file) == kDosOk,
        "a plain file opens for reading");
  return file;
}

// Where the reader may stand in `text` (the file without its CRs) after each
// line, checked against the lines it gives. A value that fills its field
// may either leave the rest of its line to the next read or drop it; both
// are followed, so the check holds the reader to every other rule exactly:
// the bytes, their order, the line ends and the end of file.
class LineModel {
 public:
  LineModel(std::string text, size_t max_chars)
      : text_(std::move(text)), max_chars_(max_chars), positions_{0} {}

  void Take(const std::string& line) {
    Check(line.size() <= max_chars_, "a line never exceeds its field");
    for (char c : line) {
      Check(c != '\r' && !EndsLine(c), "a line holds no CR, LF or 1Ah");
    }
    std::set<size_t> next;
    for (size_t at : positions_) Follow(at, line, &next);
    Check(!next.empty(), "a line is the file's next bytes up to its line end");
    positions_ = std::move(next);
  }

  bool AtEnd() const {
    return positions_.size() == 1 && *positions_.begin() == text_.size();
  }

 private:
  void Follow(size_t at, const std::string& line, std::set<size_t>* next) const {
    if (text_.compare(at, line.size(), line) != 0) return;
    size_t after = at + line.size();
    if (line.size() < max_chars_) {
      // A short value ended at a line end (consumed) or at the end of file.
      if (after == text_.size()) {
        next->insert(after);
      } else if (EndsLine(text_[after])) {
        next->insert(after + 1);
      }
      return;
    }
    next->insert(after);  // the rest is the next read's
    size_t end = after;   // or the rest is dropped with its line end
    while (end < text_.size() && !EndsLine(text_[end])) ++end;
    next->insert(end < text_.size() ? end + 1 : end);
  }

  std::string text_;
  size_t max_chars_;
  std::set<size_t> positions_;
};

void CheckLines(DosFileSystem& fs, const std::string& without_cr, size_t max_chars) {
  FileHandle file = OpenOrDie(fs, "C:\\INPUT.TXT");
  LineModel model(without_cr, max_chars);
  // Every read before the end takes at least one byte, so after one read
  // per byte (and one to meet the end) the reader stands at the end.
  std::string line;
  for (size_t reads = 0; reads <= without_cr.size(); ++reads) {
    Check(fs.ReadLine(file, max_chars, &line) == kDosOk, "a line of a plain file reads");
    model.Take(line);
  }
  Check(model.AtEnd(), "the reader reaches the end of file");
  for (int reads = 0; reads < 2; ++reads) {
    Check(fs.ReadLine(file, max_chars, &line) == kDosOk,
          "reads at the end still succeed");
    Check(line.empty(), "every read after the end of file is empty");
  }
  Check(fs.Close(file) == kDosOk, "the file closes");
}

Configuration ReadConfigurationFile(DosFileSystem& fs, std::string_view path) {
  FileHandle file = OpenOrDie(fs, path);
  Configuration config = ReadConfiguration(fs, file);
  Check(fs.Close(file) == kDosOk, "the file closes");
  return config;
}

void CheckConfiguration(DosFileSystem& fs) {
  Configuration config = ReadConfigurationFile(fs, "C:\\INPUT.TXT");
  FileHandle file = OpenOrDie(fs, "C:\\INPUT.TXT");
  for (int n = 0; n < kConfigLines; ++n) {
    const std::string& value = config.Line(n);
    Check(value.size() <= kConfigFields[n].tester_size, "a field holds at most its size");
    std::string line;
    Check(fs.ReadLine(file, kConfigFields[n].tester_size, &line) == kDosOk,
          "a line of a plain file reads");
    Check(value == line, "the configuration takes its lines in order, each in its field");
  }
  Check(fs.Close(file) == kDosOk, "the file closes");
  // The editor ends lines with CR LF, the converter with LF: the same file.
  Configuration without_cr = ReadConfigurationFile(fs, "C:\\NOCR.TXT");
  for (int n = 0; n < kConfigLines; ++n) {
    Check(without_cr.Line(n) == config.Line(n),
          "CRs make no difference to a configuration");
  }
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelm::Host& host = zelm::TheHost();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string without_cr;
  for (char c : input) {
    if (c != '\r') without_cr.push_back(c);
  }
  zelm::fuzz::WriteHostFile(host.scratch.Join("c/input.txt"), input);
  zelm::fuzz::WriteHostFile(host.scratch.Join("c/nocr.txt"), without_cr);
  // 1 and 2 find off-by-one slips; 5, 31 and 61 are the sizes of real fields.
  for (size_t max_chars : {1, 2, 5, 31, 61}) {
    zelm::CheckLines(*host.fs, without_cr, max_chars);
  }
  zelm::CheckConfiguration(*host.fs);
  return 0;
}
