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

// Where a port address leads: ZELM_PORT_<hex>=PATH|stdout|fd:N, else the
// standard serial devices (3F8h /dev/ttyS0 ...). Empty for none.
std::string CallerLineTarget(uint16_t port_address, const Environment& environment);
// True when the port leads to the standard output the program started with.
bool CallerLineIsStdout(uint16_t port_address, const Environment& environment);

// Opens the target at the first byte (never as controlling terminal); a sink
// that cannot be opened swallows everything.
std::unique_ptr<ByteSink> OpenCallerSink(const std::string& target);

class CallerLine {
 public:
  // `sink` is opened lazily by the default opener unless one is given.
  CallerLine(uint16_t port_address, const Environment& environment, Clock& clock);
  CallerLine(std::unique_ptr<ByteSink> sink, Clock& clock);
  ~CallerLine();

  // Each byte on its own after a 5 ms pause; deadlines follow each other by
  // 5 ms exactly, so a long text does not drift. An empty text does nothing.
  void Send(std::string_view bytes);

 private:
  std::string target_;
  std::unique_ptr<ByteSink> sink_;
  Clock& clock_;
  bool opened_ = false;
  int64_t deadline_ = 0;
  bool started_ = false;
};

}  // namespace zelm
