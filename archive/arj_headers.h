// The entry names an ARJ archive's headers carry, read from its bytes the
// way arj reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// The names of the file headers after the archive's main header, in order.
// Like arj, the main header is looked for anywhere in the bytes (a
// self-extracting program may stand before it) and must carry a correct
// CRC; nothing when there is none. The list ends at the end marker, at the
// end of the bytes, or at the first damaged header (a name already read in
// it still counts).
std::optional<std::vector<std::string>> ArjEntryNames(std::string_view bytes);

}  // namespace zelm
