// What the tester learns about the files an extraction left, without
// unpacking anything: their first bytes and the headers of archives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_probe.h"

namespace zelm {

// A plain file below a directory: its path relative to it, '/'-separated,
// its size and its first bytes (up to kSniffBytes).
struct TreeFile {
  std::string relative;
  uint64_t size = 0;
  std::string head{};
};

// An archive's headers, read to their end where they can be.
struct ArchiveFacts {
  bool recognised = false;   // the bytes read as an archive of that kind at all
  bool read_to_end = false;  // every header up to the archive's end mark
  std::string problem;       // why the headers could not be read to the end
  std::optional<std::string> encrypted_entry;  // the first entry with a password
  bool volume = false;                         // one piece of a multi-volume set
  bool single_file = false;  // a compressed stream of one file, no archive
  std::vector<std::string> names;
  uint64_t declared_size = 0;  // the sizes the headers give, added up
};

class ArchiveExaminer {
 public:
  virtual ~ArchiveExaminer() = default;
  // Up to `count` bytes of the plain file at `host_path` from `offset` on,
  // and the file's size. False when it is no plain file or cannot be read.
  virtual bool ReadBytes(const std::string& host_path, uint64_t offset, size_t count,
                         std::string* bytes, uint64_t* size) = 0;
  // The plain files below `host_dir` with their first bytes; links and
  // other kinds are neither listed nor followed. Sizes only `with_sizes`
  // (else 0, but for a file that begins like a program). False when a
  // directory cannot be read.
  virtual bool ListFiles(const std::string& host_dir, bool with_sizes,
                         std::vector<TreeFile>* files) = 0;
  // The headers of the archive at `host_path`, read as `format`.
  virtual ArchiveFacts Inspect(const std::string& host_path, ArchiveFormat format) = 0;
  // A new file `to` holding the bytes of `from` from `offset` on (the
  // archive behind a self-extractor's program). False when that fails.
  virtual bool CopyTail(const std::string& from, uint64_t offset,
                        const std::string& to) = 0;
};

}  // namespace zelm
