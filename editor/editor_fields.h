// The 26 fields as the editor leads the user through them: where each value
// stands, its help text, and the rule applied once it is typed.
#pragma once

#include <array>

#include "config/configuration.h"

namespace zelm {

enum class FieldRule {
  kNone,
  kUpperCase,   // a-z to A-Z
  kBasePort,    // proposed from the com port before input; upper-cased after
  kDirectory,   // must name an existing directory
  kReportFile,  // its directory must exist; upper-cased when accepted
  kYear,        // 1980 to 2000
  kBannerFile,  // its directory must exist; upper-cased only without one
};

enum class HelpBreak {
  kNone,       // one help line
  kColumn2,    // the second line starts at column 2 of line 2
  kLineBreak,  // the second line follows a line break (column 1)
};

struct EditorField {
  int column;  // of the value, inside FieldWindow
  int line;
  const char* help1;
  const char* help2;  // nullptr for none
  HelpBreak help_break;
  FieldRule rule;
};

extern const std::array<EditorField, kConfigLines> kEditorFields;

}  // namespace zelm
