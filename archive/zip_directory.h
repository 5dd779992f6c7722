// The entry names of a ZIP archive's central directory, read from its bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// unzip names what it unpacks by the central directory, whatever the local
// headers before the data say, so these are the names that count. The end
// record is looked for backwards over the last 64 KiB; the directory is
// taken where the end record's size puts it (data prepended to the archive
// shifts it) or else where its offset says, ZIP64 records included.
// An entry's Info-ZIP Unicode Path field (which unzip may unpack under)
// gives its name as one more entry, after the header's own.
// Nothing when there is no end record or no directory at either place. The
// list ends at the first record that is not a directory record or that the
// bytes cut short.
std::optional<std::vector<std::string>> ZipDirectoryNames(std::string_view bytes);

}  // namespace zelm
