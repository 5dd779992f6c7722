// The entry names of an upload, read from the archive file itself rather
// than from an archiver's screen output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_filesystem.h"

namespace zelm {

enum class ArchiveKind { kZip, kArj, kLzh };

// The names of the entries of the archive at `host_path`, as its archiver
// would unpack them: for ZIP the central directory's names and the local
// headers' (libarchive), for LZH the headers' (libarchive), for ARJ the
// headers' (read here). Names read before damage count; nothing when the
// file cannot be read as an archive of that kind at all (missing, not a
// plain file, another format).
std::optional<std::vector<std::string>> ListArchiveEntries(const std::string& host_path,
                                                           ArchiveKind kind);

// The entry names of an upload as a service of the tester, so that its steps
// run on a table in tests.
class ArchiveEntryLister {
 public:
  virtual ~ArchiveEntryLister() = default;
  // The entries of the file `name` (a host name, whole) in the DOS directory
  // `dos_directory`, as ListArchiveEntries reads them; nothing when the file
  // cannot be read as an archive of that kind.
  virtual std::optional<std::vector<std::string>> Entries(std::string_view dos_directory,
                                                          std::string_view name,
                                                          ArchiveKind kind) = 0;
};

// Reads the file itself: the directory mapped to its host path, the name
// joined whole, so that it names this very file where a DOS path would match
// any case.
class HostArchiveEntryLister : public ArchiveEntryLister {
 public:
  explicit HostArchiveEntryLister(const DosFileSystem& fs) : fs_(fs) {}
  std::optional<std::vector<std::string>> Entries(std::string_view dos_directory,
                                                  std::string_view name,
                                                  ArchiveKind kind) override;

 private:
  const DosFileSystem& fs_;
};

}  // namespace zelm
