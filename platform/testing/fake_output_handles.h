// Output hiding that only counts: Hide and Restore must alternate, starting
// with Hide; every step out of that order is flagged.
#pragma once

#include "platform/output_handles.h"

namespace zelm {

class FakeOutputHandles : public OutputHandles {
 public:
  void Hide() override {
    ++hide_count_;
    if (hidden_) misused_ = true;  // hidden twice in a row
    hidden_ = true;
  }
  void Restore() override {
    ++restore_count_;
    if (!hidden_) misused_ = true;  // restored without a Hide
    hidden_ = false;
  }

  int hide_count() const { return hide_count_; }
  int restore_count() const { return restore_count_; }
  bool hidden() const { return hidden_; }
  // True once Hide came twice in a row or Restore came without Hide.
  bool misused() const { return misused_; }

 private:
  int hide_count_ = 0;
  int restore_count_ = 0;
  bool hidden_ = false;
  bool misused_ = false;
};

}  // namespace zelm
