// The base of every file system's search state, so that each implementation
// (the host one, test fakes) can keep its own behind SearchEntry::state.
#pragma once

#include "platform/dos_filesystem.h"

namespace zelm {

struct SearchEntry::State {
  virtual ~State() = default;
};

}  // namespace zelm
