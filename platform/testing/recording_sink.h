// Byte sinks for tests of the caller's line. RecordingSink remembers what it
// received. The record is shared, so the test still reads it after the sink
// itself was moved into a CallerLine:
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
#include "platform/testing/fake_clock.h"

namespace zelm {

class RecordingSink : public ByteSink {
 public:
  // With a clock, the monotonic time of every byte is kept as well.
  explicit RecordingSink(Clock* clock = nullptr) : clock_(clock) {}

  Offer WriteByte(uint8_t byte, int64_t) override {
    received_->push_back(static_cast<char>(byte));
    if (clock_ != nullptr) times_->push_back(clock_->MonotonicMicros());
    return Offer::kTaken;
  }

  std::shared_ptr<const std::string> received() const { return received_; }
  // One time per byte when a clock was given; empty otherwise.
  std::shared_ptr<const std::vector<int64_t>> times() const { return times_; }

 private:
  Clock* clock_;
  std::shared_ptr<std::string> received_ = std::make_shared<std::string>();
  std::shared_ptr<std::vector<int64_t>> times_ = std::make_shared<std::vector<int64_t>>();
};

// A line that takes its first `takes` bytes and then nothing, as for a
// caller who typed Ctrl-S: each later offer lets the fake clock run on by
// the whole time offered, as a real wait would.
class StoppingSink : public ByteSink {
 public:
  StoppingSink(FakeClock* clock, size_t takes) : clock_(clock), takes_(takes) {}

  Offer WriteByte(uint8_t byte, int64_t wait_micros) override {
    if (received_->size() < takes_) {
      received_->push_back(static_cast<char>(byte));
      return Offer::kTaken;
    }
    offered_->push_back(wait_micros);
    clock_->Advance(wait_micros);
    return Offer::kNotTaken;
  }

  std::shared_ptr<const std::string> received() const { return received_; }
  // The wait of every offer the line did not take.
  std::shared_ptr<const std::vector<int64_t>> offered() const { return offered_; }

 private:
  FakeClock* clock_;
  size_t takes_;
  std::shared_ptr<std::string> received_ = std::make_shared<std::string>();
  std::shared_ptr<std::vector<int64_t>> offered_ =
      std::make_shared<std::vector<int64_t>>();
};

}  // namespace zelm
