// The screen buffer drawn on the terminal with ncursesw, on the terminal's
// alternate screen, through a handle of its own (so pointing handles 1 and
// 2 at /dev/null around a child does not touch it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace zelm {

class TerminalDisplay : public Display {
 public:
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Takes the terminal at the first Update (text written to the plain screen
  // before the first window stays on the normal screen) and again after
  // Suspend. Draws only the cells that changed since the last Update.
  void Update(const std::vector<Cell>& cells, bool cursor_visible, int cursor_x,
              int cursor_y) override;
  void Invalidate() override;
  void Suspend() override;

  // Whether keys come from here: standard input is the terminal drawn on.
  bool ReadsKeyboard() const { return reads_keyboard_; }
  // One key as DOS bytes (empty for a key DOS did not have); nullopt when
  // `wait` is false and nothing is waiting, or when the terminal is gone.
  std::optional<std::string> NextKey(bool wait);

 private:
  struct Impl;
  friend std::unique_ptr<Display> OpenTerminalDisplay(bool stdout_is_caller_line);
  TerminalDisplay(int out_fd, int in_fd, bool reads_keyboard);

  std::unique_ptr<Impl> impl_;
  bool reads_keyboard_;
};

// A TerminalDisplay when standard output is a terminal that can address its
// cursor and is not the caller's line; nullptr otherwise (headless).
std::unique_ptr<Display> OpenTerminalDisplay(bool stdout_is_caller_line);

}  // namespace zelm
