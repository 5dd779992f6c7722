// A Display that keeps what it was given, for tests of the screen.
#pragma once

#include <vector>

#include "platform/screen.h"

namespace zelm {

class MemoryDisplay : public Display {
 public:
  void Update(const std::vector<Cell>& new_cells, bool visible, int x, int y) override {
    cells = new_cells;
    cursor_visible = visible;
    cursor_x = x;
    cursor_y = y;
    ++updates;
    suspended = false;
  }
  void Invalidate() override { ++invalidations; }
  void Suspend() override { suspended = true; }

  std::vector<Cell> cells;
  bool cursor_visible = false;
  int cursor_x = -1, cursor_y = -1;
  int updates = 0;
  int invalidations = 0;
  bool suspended = false;
};

}  // namespace zelm
