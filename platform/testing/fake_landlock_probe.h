// A Landlock probe that answers what the test says: a kernel without
// Landlock (0), or one of a given ABI version. Counts how often it is asked.
#pragma once

#include "platform/child_confinement.h"

namespace zelm {

class FakeLandlockProbe : public LandlockProbe {
 public:
  explicit FakeLandlockProbe(int abi) : abi_(abi) {}
  int Abi() const override {
    ++asked_;
    return abi_;
  }
  int asked() const { return asked_; }

 private:
  int abi_;
  mutable int asked_ = 0;
};

}  // namespace zelm
