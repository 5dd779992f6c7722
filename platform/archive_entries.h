// The entry names of an upload, read from the archive file itself rather
// than from an archiver's screen output.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

}  // namespace zelm
