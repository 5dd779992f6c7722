/*
 * Watches directories for files that are closed after writing or moved in, using inotify, and
 * turns SIGINT, SIGTERM and SIGHUP into a stop that is read from a signalfd instead of delivered.
 * StartPosixFileWatch blocks those signals, opens both descriptors non-blocking and adds each
 * directory; PosixFileWatch owns both descriptors and unblocks the signals when destroyed. Wait
 * polls the signal descriptor ahead of the inotify one, and ReadEvents maps each watch descriptor
 * back to its directory to build full paths. The remaining methods scan a directory by change
 * time, report file versions, and keep a nanosecond stamp in a state file's modification time.
 */
#include "platform/posix_file_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

namespace zelm {
namespace {

// The three signals that mean stop, blocked while a watch lives and read from its signalfd.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

// Nanoseconds since the epoch, e.g. tv_sec 1 and tv_nsec 500000000 give 1500000000.
int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Avoids a doubled slash: ("UP/", "a") and ("UP", "a") both give "UP/a".
std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

class PosixFileWatch : public FileWatch {
 public:
  PosixFileWatch(int inotify, int signals) : inotify_(inotify), signals_(signals) {}
  // Both descriptors are closed before the signals are unblocked, so a stop still pending at that
  // point is delivered to the process.
  ~PosixFileWatch() override {
    close(inotify_);
    close(signals_);
    const sigset_t set = StopSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
  PosixFileWatch(const PosixFileWatch&) = delete;
  PosixFileWatch& operator=(const PosixFileWatch&) = delete;

  // IN_ONLYDIR makes a path that is not a directory fail. The watch descriptor keys dirs_ for
  // naming events, and the device and inode kept in identities_ let Watches recognise the
  // directory under another spelling of its path.
  bool Add(const std::string& dir, std::string* error) {
    const int wd = inotify_add_watch(inotify_, dir.c_str(),
                                     IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
    struct stat st {};
    if (wd < 0 || stat(dir.c_str(), &st) != 0) {
      *error = "cannot watch " + dir + ": " + std::strerror(errno);
      return false;
    }
    dirs_[wd] = dir;
    identities_.emplace_back(st.st_dev, st.st_ino);
    return true;
  }

  WatchEvents Wait(int timeout_ms) override {
    // Starting a child lets the stop signals through again; hold them back
    // here, so a stop waits for the signalfd and ends the watch in between.
    const sigset_t set = StopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    WatchEvents events;
    pollfd fds[2] = {{signals_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    // A poll interrupted by a signal is started again with the full timeout.
    int ready = poll(fds, 2, timeout_ms);
    while (ready < 0 && errno == EINTR) ready = poll(fds, 2, timeout_ms);
    // Taken after the poll returns and before any event is read.
    events.taken_at_ns = NowNs();
    if (ready < 0) {
      events.error = std::string("waiting for files: ") + std::strerror(errno);
      return events;
    }
    // The signal descriptor is looked at first: when both are ready, the stop is returned and the
    // file events stay queued for a later Wait.
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo info{};
      // Only a whole siginfo record counts as a stop; a short read falls through to the file
      // events.
      if (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        events.stop = true;
        return events;
      }
    }
    if (fds[1].revents & POLLIN) ReadEvents(&events);
    return events;
  }

  int64_t NowNs() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
  }

  // Lists non-directory entries, links taken as themselves, whose change time is not earlier than
  // since_ns, or all of them without it; full paths, sorted. When the directory cannot be opened,
  // error is set and the list is empty.
  std::vector<std::string> ChangedSince(const std::string& dir,
                                        std::optional<int64_t> since_ns,
                                        std::string* error) override {
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
      *error = "cannot read " + dir + ": " + std::strerror(errno);
      return found;
    }
    while (const dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) continue;
      if (since_ns && Nanoseconds(st.st_ctim) < *since_ns) continue;
      found.push_back(Join(dir, name));
    }
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
  }

  // Device, inode and change time of the path itself, not of a link's target; nullopt when it does
  // not exist.
  std::optional<FileVersion> VersionOf(const std::string& path) override {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    return FileVersion{st.st_dev, st.st_ino, Nanoseconds(st.st_ctim)};
  }

  std::optional<int64_t> ReadStamp(const std::string& path) override {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return Nanoseconds(st.st_mtim);
  }

  // Creates the file with mode 0600 when missing, refuses a final symlink, leaves its contents
  // alone and sets both access and modification time. For example, 1600000000123456789 splits into
  // 1600000000 seconds and 123456789 nanoseconds.
  bool WriteStamp(const std::string& path, int64_t time_ns, std::string* error) override {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = "cannot write the state " + path + ": " + std::strerror(errno);
      return false;
    }
    const timespec when{static_cast<time_t>(time_ns / 1'000'000'000),
                        static_cast<long>(time_ns % 1'000'000'000)};
    const timespec times[2] = {when, when};
    const bool ok = futimens(fd, times) == 0;
    if (!ok) *error = "cannot stamp the state " + path + ": " + std::strerror(errno);
    close(fd);
    return ok;
  }

  // Matches by device and inode, so "UP/" is found as "UP". Identities are kept even after
  // IN_IGNORED removes a directory from dirs_.
  bool Watches(const std::string& dir) override {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return false;
    return std::find(identities_.begin(), identities_.end(),
                     std::make_pair(st.st_dev, st.st_ino)) != identities_.end();
  }

 private:
  // Reads until read returns nothing, which on this non-blocking descriptor means the queue is
  // empty. Each record is a header followed by len bytes of name.
  void ReadEvents(WatchEvents* events) {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t got = read(inotify_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;  // EAGAIN: all read
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // An overflow is flagged; its record carries no name, so the check further down skips it.
        if (event->mask & IN_Q_OVERFLOW) events->overflow = true;
        if (event->mask & IN_IGNORED) {
          // The directory went away (or was unmounted): nothing more comes
          // from it.
          const auto gone = dirs_.find(event->wd);
          if (gone != dirs_.end()) {
            events->lost.push_back(gone->second);
            dirs_.erase(gone);
          }
          continue;
        }
        // Events on subdirectories and events without a name give no path.
        if ((event->mask & IN_ISDIR) || event->len == 0) continue;
        const auto dir = dirs_.find(event->wd);
        // An event from a directory already dropped after IN_IGNORED is discarded.
        if (dir == dirs_.end()) continue;
        events->paths.push_back(Join(dir->second, event->name));
      }
    }
  }

  int inotify_;
  int signals_;
  // Watch descriptor to directory path as given to Add.
  std::map<int, std::string> dirs_;
  // Device and inode of every directory added, in the order they were added.
  std::vector<std::pair<dev_t, ino_t>> identities_;
};

}  // namespace

// The signals are blocked before the signalfd is made, so any stop from then on is queued for it.
// When a directory fails, the returned null destroys the watch, which closes both descriptors and
// unblocks the signals; error names that directory.
std::unique_ptr<FileWatch> StartPosixFileWatch(const std::vector<std::string>& dirs,
                                               std::string* error) {
  const sigset_t set = StopSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  const int signals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (signals < 0 || inotify < 0) {
    *error = std::string("cannot watch: ") + std::strerror(errno);
    if (signals >= 0) close(signals);
    if (inotify >= 0) close(inotify);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    return nullptr;
  }
  auto watch = std::make_unique<PosixFileWatch>(inotify, signals);
  for (const std::string& dir : dirs) {
    if (!watch->Add(dir, error)) return nullptr;
  }
  return watch;
}

}  // namespace zelm
