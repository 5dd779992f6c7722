#include "platform/caller_line.h"

#include <signal.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace zelm {
namespace {

// Starts `body` on a thread with every signal blocked: the program's signal
// handlers run on the thread that does the work, never on the writer.
std::thread StartQuietThread(std::function<void()> body) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

}  // namespace

CallerLine::CallerLine(std::unique_ptr<ByteSink> sink, Clock& clock,
                       CallerLineOptions options)
    : sink_(sink ? std::move(sink) : OpenCallerSink("")),
      clock_(clock),
      options_(options) {
  if (options_.background) writer_ = StartQuietThread([this] { WriterLoop(); });
}

CallerLine::~CallerLine() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void CallerLine::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  Text text{std::string(bytes), clock_.MonotonicMicros()};
  if (!options_.background) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (given_up_) return;
    }
    WriteText(text);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (given_up_ || stopping_) return;
    pending_bytes_ += text.bytes.size();
    queue_.push_back(std::move(text));
  }
  changed_.notify_all();
}

void CallerLine::WriteText(const Text& text) {
  // Chained deadlines keep a long text at exactly 5 ms a byte; after an idle
  // gap the chain lies in the past and would fire a burst, so it restarts.
  if (!started_ || deadline_ + kCallerBytePauseMicros < text.sent_at) {
    deadline_ = text.sent_at;
  }
  started_ = true;
  for (char c : text.bytes) {
    deadline_ += kCallerBytePauseMicros;
    clock_.SleepUntil(deadline_);
    const bool go_on = OfferByte(static_cast<uint8_t>(c));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pending_bytes_ > 0) --pending_bytes_;
    }
    changed_.notify_all();
    if (!go_on) return;
  }
}

bool CallerLine::OfferByte(uint8_t byte) {
  // The stall is counted from the moment the byte is due: a line that takes
  // no byte for that long is not coming back within this run.
  const int64_t due = clock_.MonotonicMicros();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (given_up_ || stopping_) return false;
    }
    const int64_t waited = clock_.MonotonicMicros() - due;
    if (waited >= options_.stall_micros) {
      GiveUp();
      return false;
    }
    const int64_t wait =
        std::min(kCallerOfferSliceMicros, options_.stall_micros - waited);
    if (sink_->WriteByte(byte, wait) != ByteSink::Offer::kNotTaken) return true;
    changed_.notify_all();  // lets Finish look at its own limit
  }
}

void CallerLine::GiveUp() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    given_up_ = true;
    queue_.clear();
    pending_bytes_ = 0;
  }
  changed_.notify_all();
}

bool CallerLine::GivenUp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return given_up_;
}

void CallerLine::WriterLoop() {
  for (;;) {
    Text text;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock,
                    [this] { return stopping_ || (!given_up_ && !queue_.empty()); });
      if (stopping_) return;
      text = std::move(queue_.front());
      queue_.pop_front();
    }
    WriteText(text);
  }
}

void CallerLine::Finish() {
  if (!options_.background) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (given_up_ || pending_bytes_ == 0) return;
  // What is queued would be written by this time at 5 ms a byte; a line
  // that is still behind after the stall time on top of it takes bytes too
  // slowly to wait for.
  const int64_t limit = clock_.MonotonicMicros() +
                        static_cast<int64_t>(pending_bytes_) * kCallerBytePauseMicros +
                        options_.stall_micros;
  // No timed wait: the writer reports after every byte and every offer
  // slice, and the limit is judged on the line's own clock.
  changed_.wait(lock, [&] {
    return given_up_ || pending_bytes_ == 0 || clock_.MonotonicMicros() >= limit;
  });
  if (given_up_ || pending_bytes_ == 0) return;
  lock.unlock();
  GiveUp();
}

}  // namespace zelm
