#include "editor/field_rules.h"

#include <algorithm>
#include <limits>

#include "editor/editor_fields.h"
#include "editor/not_found_box.h"
#include "platform/dos_text.h"

namespace zelm {
namespace {

constexpr size_t kDirectoryPartSize = 31;
constexpr size_t kDriveRootLength = 3;  // "C:\"
constexpr unsigned kFirstYear = 1980;
constexpr unsigned kLastYear = 2000;

// A text of decimal digits only (at least one), as a number; values beyond
// the range of `unsigned` stay at its top, which no rule accepts.
bool ParseDecimal(std::string_view text, unsigned* value) {
  if (text.empty()) return false;
  unsigned number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (number > (std::numeric_limits<unsigned>::max() - digit) / 10) {
      number = std::numeric_limits<unsigned>::max();
    } else {
      number = number * 10 + digit;
    }
  }
  *value = number;
  return true;
}

// The file-directory test of the report and banner fields: true when the
// value is accepted.
bool TestFileDirectory(Editor& e, std::string_view value) {
  if (value.find('\\') == std::string_view::npos) return true;
  return TestDirectory(e, FileDirectoryPart(value));
}

}  // namespace

std::string BasePortProposal(std::string_view com_port) {
  unsigned port = 0;
  if (!ParseDecimal(com_port, &port)) port = 0;
  switch (port) {
    case 1:
      return "3F8H";
    case 2:
      return "2F8H";
    case 3:
      return "3E8H";
    case 4:
      return "2E8H";
    default:
      return "0000";
  }
}

bool IsAcceptedYear(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  unsigned year = 0;
  return ParseDecimal(value, &year) && year >= kFirstYear && year <= kLastYear;
}

bool TestDirectory(Editor& e, std::string_view value) {
  DosFileSystem& fs = e.services.fs;
  // An empty value would leave the current directory as it is: not a directory.
  bool found = !value.empty() && fs.ChangeDirectory(value) == kDosOk;
  if (!found) ShowNotFound(e.services.screen, e.services.keyboard, value);
  // Back where the editor began, which it entered itself.
  IgnoreDosError(fs.SelectDrive(e.state.StartDrive));
  IgnoreDosError(fs.ChangeDirectory(e.state.StartDir));
  return found;
}

std::string FileDirectoryPart(std::string_view value) {
  size_t last = value.rfind('\\');
  if (last == std::string_view::npos) return "";
  size_t length = last == kDriveRootLength - 1 ? kDriveRootLength : last;
  return std::string(value.substr(0, std::min(length, kDirectoryPartSize)));
}

bool ApplyFieldRule(Editor& e, int field, std::string* value) {
  switch (kEditorFields[static_cast<size_t>(field)].rule) {
    case FieldRule::kNone:
      return true;
    case FieldRule::kUpperCase:
    case FieldRule::kBasePort:
      *value = AsciiUpperCase(*value);
      return true;
    case FieldRule::kDirectory:
      return TestDirectory(e, *value);
    case FieldRule::kReportFile:
      if (!TestFileDirectory(e, *value)) return false;
      *value = AsciiUpperCase(*value);
      return true;
    case FieldRule::kBannerFile:
      if (!TestFileDirectory(e, *value)) return false;
      if (value->find('\\') == std::string::npos) *value = AsciiUpperCase(*value);
      return true;
    case FieldRule::kYear:
      return IsAcceptedYear(*value);
  }
  return true;
}

}  // namespace zelm
