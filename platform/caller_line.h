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

#include "platform/clock.h"
#include "platform/environment.h"

namespace zelm {

inline constexpr int64_t kCallerBytePauseMicros = 5000;
inline constexpr int64_t kDefaultCallerStallMicros = 30'000'000;
// The longest a sink is asked to wait at once, so that a line being torn
// down is never waited for longer.
inline constexpr int64_t kCallerOfferSliceMicros = 100'000;

class ByteSink {
 public:
  enum class Offer {
    kTaken,     // written
    kLost,      // gone for good (the line failed); silent, as on a UART
    kNotTaken,  // the line took nothing in the time given
  };
  virtual ~ByteSink() = default;
  // Offers one byte, waiting at most `wait_micros` for the line to take it.
  // Never waits longer: a caller who stops reading must not stop the program.
  virtual Offer WriteByte(uint8_t byte, int64_t wait_micros) = 0;
};

// Where a port address leads: ZELM_PORT_<hex>=PATH|stdout|fd:N (hex digits of
// the address in any case, leading zeros allowed; the first such variable
// wins; an empty value leads nowhere), else the standard serial devices (3F8h
// /dev/ttyS0, 2F8h /dev/ttyS1, 3E8h /dev/ttyS2, 2E8h /dev/ttyS3). Empty for
// none.
std::string CallerLineTarget(uint16_t port_address, const Environment& environment);
// True when the port leads to the standard output the program started with
// ("stdout" or "fd:1"): then the local screen must never be drawn there.
bool CallerLineIsStdout(uint16_t port_address, const Environment& environment);
// ZELM_CALLER_STALL: seconds (a fraction allowed) a line may take no byte
// before it is given up; 30 when unset, not a number or not above 0.
int64_t CallerStallMicros(const Environment& environment);

// Once the caller's line has its own copy of standard output, handles 1 and
// 2 (when 2 is the same file) are pointed at /dev/null: then no other
// writer (an archiver's chatter, a message of a child) reaches the caller,
// and none can be held up by a caller who stopped reading.
void KeepStandardHandlesOffTheCallersLine();

// The sink for a target as CallerLineTarget gives it. Every sink offers its
// byte without blocking:
// - "stdout" and "fd:N" take a private copy of the descriptor at once, so
//   hiding handles 1 and 2 later does not reach the caller's line; a
//   terminal or a pipe is opened anew for that (non-blocking writes of our
//   own, the BBS's descriptor keeps its mode), a socket is sent to with
//   MSG_DONTWAIT;
// - a path is made absolute against the working directory now and opened at
//   the first byte: without becoming the controlling terminal, without
//   waiting for a modem's carrier or a FIFO's reader, appending, and created
//   when missing (except under /dev/, where a missing device is never made a
//   plain file);
// - "" (or a target that cannot be opened) swallows everything.
std::unique_ptr<ByteSink> OpenCallerSink(const std::string& target);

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
  // standard output keeps the handle the program started with. This one
  // writes in the background and takes the stall from ZELM_CALLER_STALL.
  CallerLine(uint16_t port_address, const Environment& environment, Clock& clock);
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
