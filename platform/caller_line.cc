#include "platform/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace zelm {
namespace {

constexpr std::string_view kPortPrefix = "ZELM_PORT_";
constexpr std::string_view kStdoutTarget = "stdout";
constexpr std::string_view kFdPrefix = "fd:";
constexpr std::string_view kStallVariable = "ZELM_CALLER_STALL";

// The hex address a ZELM_PORT_ suffix names, or nothing when it is not 1 to
// 4 hex digits.
std::optional<uint16_t> ParsePortSuffix(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<int> ParseFdTarget(std::string_view target) {
  if (target.substr(0, kFdPrefix.size()) != kFdPrefix) return std::nullopt;
  std::string_view digits = target.substr(kFdPrefix.size());
  int fd = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      fd < 0) {
    return std::nullopt;
  }
  return fd;
}

enum class Written { kYes, kWouldBlock, kFailed };

// One write of one byte. A reader that went away must not kill the program
// with SIGPIPE: a socket is told so, for anything else the signal is held
// back for the write and a SIGPIPE this write raised is taken off again
// before the mask is restored.
Written WriteOnce(int fd, uint8_t byte, bool socket) {
  ssize_t written;
  if (socket) {
    do {
      written = ::send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
  } else {
    sigset_t pipe_set, old_set, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    sigemptyset(&pending);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    do {
      written = ::write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
    const int saved = errno;
    if (written < 0 && errno == EPIPE && !was_pending) {
      const timespec no_wait{0, 0};
      while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    errno = saved;
  }
  if (written == 1) return Written::kYes;
  if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    return Written::kWouldBlock;
  return Written::kFailed;
}

// Whether `fd` can take a byte (or has failed, which the write then tells)
// within `wait_micros`.
bool WaitWritable(int fd, int64_t wait_micros) {
  pollfd entry{fd, POLLOUT, 0};
  const int64_t millis = std::max<int64_t>(0, (wait_micros + 999) / 1000);
  return ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(millis, INT_MAX))) > 0;
}

// A descriptor of ours. `nonblocking`: its writes never wait (O_NONBLOCK of
// its own, a socket sent to with MSG_DONTWAIT, a plain file); otherwise the
// line is asked first, which leaves only the moment between the answer and
// the write in which a caller's Ctrl-S could hold it.
struct OwnDescriptor {
  int fd = -1;
  bool nonblocking = false;
  bool socket = false;
};

ByteSink::Offer OfferOn(const OwnDescriptor& own, uint8_t byte, int64_t wait_micros) {
  if (!own.nonblocking && !WaitWritable(own.fd, wait_micros)) {
    return ByteSink::Offer::kNotTaken;
  }
  Written written = WriteOnce(own.fd, byte, own.socket);
  if (written == Written::kWouldBlock && WaitWritable(own.fd, wait_micros)) {
    written = WriteOnce(own.fd, byte, own.socket);
  }
  switch (written) {
    case Written::kYes:
      return ByteSink::Offer::kTaken;
    case Written::kWouldBlock:
      return ByteSink::Offer::kNotTaken;
    case Written::kFailed:
      break;
  }
  return ByteSink::Offer::kLost;
}

// A copy of `fd` above the standard handles, kept from children.
int CopyAbove2(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

// The descriptor the BBS handed over, made ours. O_NONBLOCK on the BBS's
// own descriptor would reach everyone who shares it (the BBS, the
// archivers reading standard input), so a terminal or a pipe is opened
// anew, which gives a mode of our own. Never the master of a pseudo
// terminal: opening that anew makes a new terminal.
OwnDescriptor TakeDescriptor(int fd) {
  OwnDescriptor own;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return own;
  if (S_ISSOCK(st.st_mode)) {
    own.fd = CopyAbove2(fd);
    own.nonblocking = own.socket = true;
    return own;
  }
  const bool pty_master =
      S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2;
  if ((S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) && !pty_master) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    int reopened;
    do {
      reopened = ::open(link.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (reopened < 0 && errno == EINTR);
    if (reopened >= 0) {
      own.fd = reopened >= 3 ? reopened : CopyAbove2(reopened);
      if (reopened < 3) ::close(reopened);
      own.nonblocking = own.fd >= 0;
      return own;
    }
  }
  own.fd = CopyAbove2(fd);
  own.nonblocking = S_ISREG(st.st_mode);
  return own;
}

class NullSink : public ByteSink {
 public:
  Offer WriteByte(uint8_t, int64_t) override { return Offer::kTaken; }
};

// Owns a descriptor that is already open.
class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(OwnDescriptor own) : own_(own) {}
  ~DescriptorSink() override { ::close(own_.fd); }
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;
  Offer WriteByte(uint8_t byte, int64_t wait_micros) override {
    return OfferOn(own_, byte, wait_micros);
  }

 private:
  OwnDescriptor own_;
};

// Opens its path once, at the first byte.
class PathSink : public ByteSink {
 public:
  explicit PathSink(std::string path) : path_(std::move(path)) {}
  ~PathSink() override {
    if (own_.fd >= 0) ::close(own_.fd);
  }
  PathSink(const PathSink&) = delete;
  PathSink& operator=(const PathSink&) = delete;

  Offer WriteByte(uint8_t byte, int64_t wait_micros) override {
    if (!tried_) {
      tried_ = true;
      own_.fd = Open();
    }
    if (own_.fd < 0) return Offer::kLost;
    return OfferOn(own_, byte, wait_micros);
  }

 private:
  int Open() const {
    // O_NONBLOCK: a serial device would otherwise wait for the modem's
    // carrier, a FIFO for its reader; and it stays, so that no write waits
    // for a caller who stopped reading. The descriptor is ours alone.
    int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (path_.rfind("/dev/", 0) != 0) flags |= O_CREAT;
    int fd;
    do {
      fd = ::open(path_.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
  }

  std::string path_;
  bool tried_ = false;
  OwnDescriptor own_{-1, true, false};
};

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string directory(PATH_MAX, '\0');
  if (::getcwd(directory.data(), directory.size()) == nullptr) return path;
  directory.resize(directory.find('\0'));
  if (directory != "/") directory += '/';
  return directory + path;
}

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

std::string CallerLineTarget(uint16_t port_address, const Environment& environment) {
  for (const std::string& entry : environment.HostStrings()) {
    if (entry.compare(0, kPortPrefix.size(), kPortPrefix) != 0) continue;
    size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::optional<uint16_t> address = ParsePortSuffix(
        std::string_view(entry).substr(kPortPrefix.size(), equals - kPortPrefix.size()));
    if (address == port_address) return entry.substr(equals + 1);
  }
  switch (port_address) {
    case 0x3F8:
      return "/dev/ttyS0";
    case 0x2F8:
      return "/dev/ttyS1";
    case 0x3E8:
      return "/dev/ttyS2";
    case 0x2E8:
      return "/dev/ttyS3";
    default:
      return "";
  }
}

bool CallerLineIsStdout(uint16_t port_address, const Environment& environment) {
  std::string target = CallerLineTarget(port_address, environment);
  return target == kStdoutTarget || ParseFdTarget(target) == 1;
}

int64_t CallerStallMicros(const Environment& environment) {
  std::optional<std::string> value = environment.Get(kStallVariable);
  if (!value.has_value() || value->empty()) return kDefaultCallerStallMicros;
  double seconds = 0;
  const char* end = value->data() + value->size();
  auto [stop, ec] = std::from_chars(value->data(), end, seconds);
  // A day at most: beyond that the figure is a typing error, not a wish.
  if (ec != std::errc() || stop != end || !std::isfinite(seconds) || seconds <= 0 ||
      seconds > 86'400) {
    return kDefaultCallerStallMicros;
  }
  return std::max<int64_t>(1, std::llround(seconds * 1e6));
}

void KeepStandardHandlesOffTheCallersLine() {
  struct stat out {
  }, err{};
  if (::fstat(1, &out) != 0) return;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  if (::fstat(2, &err) == 0 && err.st_dev == out.st_dev && err.st_ino == out.st_ino) {
    ::dup2(null, 2);
  }
  ::dup2(null, 1);
  ::close(null);
}

std::unique_ptr<ByteSink> OpenCallerSink(const std::string& target) {
  if (target.empty()) return std::make_unique<NullSink>();
  std::optional<int> fd =
      target == kStdoutTarget ? std::optional<int>(1) : ParseFdTarget(target);
  if (fd.has_value()) {
    OwnDescriptor own = TakeDescriptor(*fd);
    if (own.fd < 0) return std::make_unique<NullSink>();
    return std::make_unique<DescriptorSink>(own);
  }
  if (target.rfind(kFdPrefix, 0) == 0) return std::make_unique<NullSink>();  // "fd:x"
  return std::make_unique<PathSink>(AbsolutePath(target));
}

CallerLine::CallerLine(uint16_t port_address, const Environment& environment,
                       Clock& clock)
    : CallerLine(OpenCallerSink(CallerLineTarget(port_address, environment)), clock,
                 CallerLineOptions{CallerStallMicros(environment), true}) {}

CallerLine::CallerLine(std::unique_ptr<ByteSink> sink, Clock& clock,
                       CallerLineOptions options)
    : sink_(sink ? std::move(sink) : std::make_unique<NullSink>()),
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
