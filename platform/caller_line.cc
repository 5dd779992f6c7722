#include "platform/caller_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <utility>

namespace zelm {
namespace {

constexpr std::string_view kPortPrefix = "ZELM_PORT_";
constexpr std::string_view kStdoutTarget = "stdout";
constexpr std::string_view kFdPrefix = "fd:";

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

// One write of one byte. A reader that went away must not kill the program
// with SIGPIPE, so the signal is held back for the write and a SIGPIPE this
// write raised is taken off again before the mask is restored.
void WriteOneByte(int fd, uint8_t byte) {
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t written;
  do {
    written = ::write(fd, &byte, 1);
  } while (written < 0 && errno == EINTR);
  if (written < 0 && errno == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
}

class NullSink : public ByteSink {
 public:
  void WriteByte(uint8_t) override {}
};

// Owns a descriptor that is already open.
class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  ~DescriptorSink() override { ::close(fd_); }
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;
  void WriteByte(uint8_t byte) override { WriteOneByte(fd_, byte); }

 private:
  int fd_;
};

// Opens its path once, at the first byte.
class PathSink : public ByteSink {
 public:
  explicit PathSink(std::string path) : path_(std::move(path)) {}
  ~PathSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PathSink(const PathSink&) = delete;
  PathSink& operator=(const PathSink&) = delete;

  void WriteByte(uint8_t byte) override {
    if (!tried_) {
      tried_ = true;
      fd_ = Open();
    }
    if (fd_ >= 0) WriteOneByte(fd_, byte);
  }

 private:
  int Open() const {
    // O_NONBLOCK only for the open: a serial device would otherwise wait for
    // the modem's carrier, a FIFO for its reader. Writes block as usual.
    int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (path_.rfind("/dev/", 0) != 0) flags |= O_CREAT;
    int fd;
    do {
      fd = ::open(path_.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
  }

  std::string path_;
  bool tried_ = false;
  int fd_ = -1;
};

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::string directory(PATH_MAX, '\0');
  if (::getcwd(directory.data(), directory.size()) == nullptr) return path;
  directory.resize(directory.find('\0'));
  if (directory != "/") directory += '/';
  return directory + path;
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

std::unique_ptr<ByteSink> OpenCallerSink(const std::string& target) {
  if (target.empty()) return std::make_unique<NullSink>();
  std::optional<int> fd =
      target == kStdoutTarget ? std::optional<int>(1) : ParseFdTarget(target);
  if (fd.has_value()) {
    // A copy above the standard handles, kept from children.
    int copy = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return std::make_unique<NullSink>();
    return std::make_unique<DescriptorSink>(copy);
  }
  if (target.rfind(kFdPrefix, 0) == 0) return std::make_unique<NullSink>();  // "fd:x"
  return std::make_unique<PathSink>(AbsolutePath(target));
}

CallerLine::CallerLine(uint16_t port_address, const Environment& environment,
                       Clock& clock)
    : sink_(OpenCallerSink(CallerLineTarget(port_address, environment))), clock_(clock) {}

CallerLine::CallerLine(std::unique_ptr<ByteSink> sink, Clock& clock)
    : sink_(sink ? std::move(sink) : std::make_unique<NullSink>()), clock_(clock) {}

CallerLine::~CallerLine() = default;

void CallerLine::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  const int64_t now = clock_.MonotonicMicros();
  // Chained deadlines keep a long text at exactly 5 ms a byte; after an idle
  // gap the chain lies in the past and would fire a burst, so it restarts.
  if (!started_ || deadline_ + kCallerBytePauseMicros < now) deadline_ = now;
  started_ = true;
  for (char c : bytes) {
    deadline_ += kCallerBytePauseMicros;
    clock_.SleepUntil(deadline_);
    sink_->WriteByte(static_cast<uint8_t>(c));
  }
}

}  // namespace zelm
