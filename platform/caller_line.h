// The caller's line: bytes to the serial port the BBS left open, 5 ms apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/environment.h"

namespace zelm {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void WriteByte(uint8_t byte) = 0;  // failures are silent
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

// The sink for a target as CallerLineTarget gives it:
// - "stdout" and "fd:N" take a private copy of the descriptor at once, so
//   hiding handles 1 and 2 later does not reach the caller's line;
// - a path is made absolute against the working directory now and opened at
//   the first byte: without becoming the controlling terminal, without
//   waiting for a modem's carrier, appending, and created when missing
//   (except under /dev/, where a missing device is never made a plain file);
// - "" (or a target that cannot be opened) swallows everything.
std::unique_ptr<ByteSink> OpenCallerSink(const std::string& target);

class CallerLine {
 public:
  // Construct it at start-up, before output is ever hidden: a line that is
  // standard output keeps the handle the program started with.
  CallerLine(uint16_t port_address, const Environment& environment, Clock& clock);
  CallerLine(std::unique_ptr<ByteSink> sink, Clock& clock);
  ~CallerLine();

  // Each byte on its own after a 5 ms pause. Deadlines follow each other by
  // exactly 5 ms, also from one Send to the next, so a long text does not
  // drift; a Send that starts after the chain has run out (the line was idle)
  // starts a new chain 5 ms from now. An empty text does nothing.
  void Send(std::string_view bytes);

 private:
  std::unique_ptr<ByteSink> sink_;
  Clock& clock_;
  bool started_ = false;
  int64_t deadline_ = 0;  // monotonic micros of the last byte sent
};

inline constexpr int64_t kCallerBytePauseMicros = 5000;

}  // namespace zelm
