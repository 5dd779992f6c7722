// A byte sink that remembers what it received. The record is shared, so the
// test still reads it after the sink itself was moved into a CallerLine:
//
//   auto sink = std::make_unique<RecordingSink>(&clock);
//   auto received = sink->received();
//   CallerLine line(std::move(sink), clock);
//   line.Send("ok");  // *received == "ok"
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/caller_line.h"
#include "platform/clock.h"

namespace zelm {

class RecordingSink : public ByteSink {
 public:
  // With a clock, the monotonic time of every byte is kept as well.
  explicit RecordingSink(Clock* clock = nullptr) : clock_(clock) {}

  void WriteByte(uint8_t byte) override {
    received_->push_back(static_cast<char>(byte));
    if (clock_ != nullptr) times_->push_back(clock_->MonotonicMicros());
  }

  std::shared_ptr<const std::string> received() const { return received_; }
  // One time per byte when a clock was given; empty otherwise.
  std::shared_ptr<const std::vector<int64_t>> times() const { return times_; }

 private:
  Clock* clock_;
  std::shared_ptr<std::string> received_ = std::make_shared<std::string>();
  std::shared_ptr<std::vector<int64_t>> times_ = std::make_shared<std::vector<int64_t>>();
};

}  // namespace zelm
