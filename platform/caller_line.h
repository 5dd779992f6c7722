// The caller's line: bytes to the serial port the BBS left open, 5 ms apart.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/caller_handles.h"
#include "platform/caller_line_target.h"
#include "platform/caller_sinks.h"
#include "platform/clock.h"

namespace zelm {

inline constexpr int64_t kCallerBytePauseMicros = 5000;
inline constexpr int64_t kDefaultCallerStallMicros = 30'000'000;
// The longest a sink is asked to wait at once, so that a line being torn
// down is never waited for longer.
inline constexpr int64_t kCallerOfferSliceMicros = 100'000;

struct CallerLineOptions {
  // A line that takes no byte for this long is given up for the rest of
  // the run: later bytes are dropped.
  int64_t stall_micros = kDefaultCallerStallMicros;
  // Bytes leave from a writer thread of the line's own while the program
  // goes on; the clock must then be one that two threads may use (the
  // system clock). Without it Send paces and writes before it returns, on
  // the same schedule, which is how a fake clock checks every byte's time.
  bool background = false;
};

class CallerLine {
 public:
  // Construct it at start-up, before output is ever hidden: a line that is
  // standard output keeps the handle the program started with (the sink
  // took its own copy of it).
  CallerLine(std::unique_ptr<ByteSink> sink, Clock& clock,
             CallerLineOptions options = {});
  // Abandons whatever is still queued. The writer stops within one offer
  // slice; the program never waits for the caller here.
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // Each byte on its own after a 5 ms pause. Deadlines follow each other by
  // exactly 5 ms, also from one Send to the next, so a long text does not
  // drift; a text sent after the chain has run out (the line was idle)
  // starts a new chain 5 ms after it was sent. An empty text does nothing.
  // In the background the text is only queued.
  void Send(std::string_view bytes);

  // Waits until every byte sent has been offered, at most until the pacing
  // of what is queued would end plus the stall time; a line still behind
  // then is given up. Returns at once when nothing is queued.
  void Finish();

  // True once the line has been given up (it stays so).
  bool GivenUp() const;
  // How long the line may take no byte before it is given up.
  int64_t StallMicros() const { return options_.stall_micros; }

 private:
  struct Text {
    std::string bytes;
    int64_t sent_at = 0;  // monotonic micros of the Send
  };
  void WriteText(const Text& text);
  // Offers one byte until the line takes it, fails it or stalls; false when
  // the line has been given up or the writer is stopping.
  bool OfferByte(uint8_t byte);
  void GiveUp();
  void WriterLoop();

  std::unique_ptr<ByteSink> sink_;
  Clock& clock_;
  const CallerLineOptions options_;

  // The pacing chain; touched only by whoever writes (the writer thread in
  // the background, else Send).
  bool started_ = false;
  int64_t deadline_ = 0;  // monotonic micros of the last byte's deadline

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // queue, progress or state changed
  std::deque<Text> queue_;
  size_t pending_bytes_ = 0;  // queued or being written
  bool given_up_ = false;
  bool stopping_ = false;
  std::thread writer_;  // last: started once everything above exists
};

}  // namespace zelm
