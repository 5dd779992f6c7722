#include "platform/caller_sinks.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include "platform/caller_handles.h"

namespace zelm {
namespace {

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

}  // namespace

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

}  // namespace zelm
