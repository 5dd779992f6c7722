#include "editor/editor.h"

#include "editor/closing_checks.h"
#include "editor/config_file.h"
#include "editor/editor_fields.h"
#include "editor/editor_screen.h"
#include "editor/field_rules.h"
#include "editor/read_field.h"

namespace zelm {

void EditField(Editor& e, int field) {
  std::string& value = e.state.config.Line(field);
  // Field 1 finds the help window empty; a field that comes back after a
  // failed test writes its help over the same text.
  if (field > 0) ClearHelp(e);
  if (kEditorFields[static_cast<size_t>(field)].rule == FieldRule::kBasePort) {
    value = BasePortProposal(e.state.config.ComPort);
  }
  for (;;) {
    ShowHelp(e, field);
    PlaceValueCursor(e, field);
    value = ReadField(e.services.screen, e.services.keyboard, value,
                      kConfigFields[static_cast<size_t>(field)].editor_width);
    if (ApplyFieldRule(e, field, &value)) return;
  }
}

int RunEditor(Editor& e) {
  DosFileSystem& fs = e.services.fs;
  OpenEditorWindows(e);
  e.state.config = LoadEditorConfiguration(fs);
  ShowValues(e);
  e.state.StartDrive = fs.CurrentDrive();
  // The current drive's directory is always known.
  IgnoreDosError(fs.GetCurrentDirectory(e.state.StartDrive, &e.state.StartDir));
  for (int field = 0; field < kConfigLines; ++field) EditField(e, field);
  ClearHelp(e);
  DosError write_error = WriteEditorConfiguration(fs, e.state.config);
  CloseEditorWindows(e);
  WriteClosingChecks(e, write_error);
  return write_error == kDosOk ? 0 : kExitNotWritten;
}

}  // namespace zelm
