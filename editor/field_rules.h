// The checks and changes applied to a value once it has been typed.
#pragma once

#include <string>
#include <string_view>

#include "editor/editor_state.h"

namespace zelm {

// The base-port address proposed for a com port number: "3F8H", "2F8H",
// "3E8H", "2E8H" for 1 to 4; "0000" (no serial echo) for anything else,
// including an empty text and one that is not a plain decimal number.
std::string BasePortProposal(std::string_view com_port);

// A whole unsigned decimal number (one leading '+' allowed) from 1980 to 2000.
bool IsAcceptedYear(std::string_view value);

// Whether `value` names an existing directory; shows the not-found box with
// the value when not. Comes back to StartDrive and StartDir either way (the
// current directory of another drive named in the value stays changed).
bool TestDirectory(Editor& e, std::string_view value);

// The directory part of a file's path that the file-directory test checks:
// the first three characters when the last backslash is the third ("C:\"),
// else everything before the last backslash, cut to 31 characters. Empty
// when the value begins with its only backslash. Only for values holding a
// backslash.
std::string FileDirectoryPart(std::string_view value);

// The rule of field `field` (0-based line) applied to `value`, which it may
// change. False when the field must be edited again.
bool ApplyFieldRule(Editor& e, int field, std::string* value);

}  // namespace zelm
