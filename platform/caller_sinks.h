// Where the caller's bytes go: a byte sink for each kind of line, none of
// which ever blocks the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zelm {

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

}  // namespace zelm
