#include "platform/posix_program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_text.h"
#include "platform/interrupt.h"
#include "platform/program_exit.h"
#include "platform/stop_cleanup.h"

namespace zelm {
namespace {

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Moves a new descriptor above 0, 1 and 2, so that it can never stand in for
// a standard handle the program happened to have closed.
int AboveStandardHandles(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return high;
}

// Redirection files: opened without waiting (a FIFO without its other end
// would stop the tester), then used blocking like any file.
Fd OpenRedirection(const std::string& host_path, int flags) {
  int fd;
  do {
    fd = ::open(host_path.c_str(), flags | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  fd = AboveStandardHandles(fd);
  if (fd < 0) return Fd();
  int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return Fd(fd);
}

bool IsExecutableFile(const std::string& host_path) {
  struct stat info;
  if (::stat(host_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::faccessat(AT_FDCWD, host_path.c_str(), X_OK, AT_EACCESS) == 0;
}

bool HasExtension(std::string_view name) {
  size_t separator = name.find_last_of("\\/");
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos &&
         (separator == std::string_view::npos || dot > separator);
}

std::vector<std::string_view> SplitPathList(std::string_view list) {
  std::vector<std::string_view> elements;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    elements.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return elements;
}

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

// The child's file actions and attributes, freed on every way out.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ready_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ready_ = ::posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ready_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ready_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Standard input from `input_fd` or /dev/null; handle 1 from `output_fd`,
  // else `sink_fd`, else as inherited; handle 2 from `sink_fd` or as
  // inherited; with `discard`, /dev/null in place of "as inherited". A
  // closed handle is never handed on (the child would hand it to whatever it
  // opens first), it gets /dev/null. The child starts in
  // `directory` (unchanged when empty) with no signal blocked, in a session
  // of its own: no controlling terminal, and a process group that can be
  // killed whole. False when the host cannot set this up.
  bool Prepare(int input_fd, int output_fd, int sink_fd, bool discard,
               const char* directory) {
    if (!actions_ready_ || !attributes_ready_) return false;
    int failed =
        input_fd >= 0
            ? ::posix_spawn_file_actions_adddup2(&actions_, input_fd, 0)
            : ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (output_fd < 0) output_fd = sink_fd;
    if (failed == 0) failed = Handle(1, output_fd, discard);
    if (failed == 0) failed = Handle(2, sink_fd, discard);
    if (failed == 0 && directory[0] != '\0') {
      failed = ::posix_spawn_file_actions_addchdir_np(&actions_, directory);
    }
    sigset_t none;
    sigemptyset(&none);
    if (failed == 0) failed = ::posix_spawnattr_setsigmask(&attributes_, &none);
    if (failed == 0) {
      failed = ::posix_spawnattr_setflags(
          &attributes_, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID));
    }
    return failed == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  int Handle(int handle, int fd, bool discard) {
    if (fd >= 0) return ::posix_spawn_file_actions_adddup2(&actions_, fd, handle);
    if (!discard && IsOpen(handle)) return 0;
    return ::posix_spawn_file_actions_addopen(&actions_, handle, "/dev/null", O_WRONLY,
                                              0);
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actions_ready_ = false;
  bool attributes_ready_ = false;
};

int TimeLimitFrom(const Environment& environment) {
  std::optional<std::string> text = environment.Get("ZELM_CHILD_TIMEOUT");
  if (!text || text->empty() || text->size() > 9 ||
      text->find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultChildTimeLimit;
  }
  return std::stoi(*text);
}

int64_t NowMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

// A descriptor that becomes readable when the child ends; -1 on a kernel
// without pidfd_open, where the wait falls back to looking now and then.
int OpenProcessHandle(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Reads what is waiting on `fd` into the sink; false at end of file or error.
bool PassOutput(int fd, ChildOutputSink* sink) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      sink->ChildWrote(std::string_view(buffer, static_cast<size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

uint16_t ResultWord(int status) {
  if (WIFEXITED(status)) return static_cast<uint16_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return static_cast<uint16_t>(0x100 + WTERMSIG(status));
  return kProgramNotStarted;
}

}  // namespace

PosixProgramRunner::PosixProgramRunner(DosFileSystem& fs, const Environment& environment,
                                       const DriveTable& drives)
    : fs_(fs),
      environment_(environment),
      drives_(drives),
      time_limit_(TimeLimitFrom(environment)) {
  // A parent that ignored SIGCHLD would make the children reap themselves,
  // and their result words would be lost.
  struct sigaction current;
  if (::sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
    ::signal(SIGCHLD, SIG_DFL);
  }
}

std::optional<std::string> PosixProgramRunner::FindForms(
    const std::string& dos_name) const {
  std::vector<std::string> forms{dos_name};
  if (!HasExtension(dos_name)) {
    forms.push_back(dos_name + ".COM");
    forms.push_back(dos_name + ".EXE");
  }
  for (const std::string& form : forms) {
    std::optional<std::string> host = fs_.HostPath(form);
    if (host && IsExecutableFile(*host)) return host;
  }
  return std::nullopt;
}

std::optional<std::string> PosixProgramRunner::FindProgram(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  const bool bare = name.find_first_of("\\/:") == std::string_view::npos;
  if (!bare) {
    if (std::optional<std::string> found = FindForms(std::string(name))) return found;
    if (name.front() == '\\' || name.front() == '/' || name.front() == ':') {
      return std::nullopt;
    }
  }
  const std::string path = environment_.DosPathValue(drives_);
  for (std::string_view element : SplitPathList(path)) {
    // An empty element names no directory (it would be the drive's root).
    if (element.empty()) continue;
    std::string candidate(element);
    char last = element.back();
    if (last != '\\' && last != ':' && last != '/') candidate += '\\';
    candidate += name;
    if (std::optional<std::string> found = FindForms(candidate)) return found;
  }
  return std::nullopt;
}

std::string PosixProgramRunner::ToHost(std::string_view dos_path) const {
  std::optional<std::string> host = fs_.HostPath(dos_path);
  return host ? *host : "";
}

std::string PosixProgramRunner::CurrentHostDirectory() const {
  const int drive = fs_.CurrentDrive();
  std::string directory;
  if (drive < 1 || fs_.GetCurrentDirectory(drive, &directory) != kDosOk) return "";
  return ToHost(DriveLetterText(drive) + directory);
}

PosixProgramRunner::Start PosixProgramRunner::Spawn(const Child& child,
                                                    uint16_t* result) {
  timed_out_ = false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(child.program.c_str()));
  for (const std::string& word : child.words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment_.HostStrings()) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  const std::string directory = CurrentHostDirectory();

  // With a sink the child writes into a pipe that only we read: its bytes
  // never reach a terminal as they are. A sink that throws everything away
  // needs no pipe: the child writes to /dev/null.
  const bool discard = sink_ != nullptr && sink_->DiscardsAll();
  Fd output_read, output_write;
  if (sink_ != nullptr && !discard) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return Start::kNoProcess;
    output_read = Fd(AboveStandardHandles(ends[0]));
    output_write = Fd(AboveStandardHandles(ends[1]));
    if (output_read.get() < 0 || output_write.get() < 0) return Start::kNoProcess;
    // The child gets a blocking pipe, as any program expects.
    int flags = ::fcntl(output_write.get(), F_GETFL);
    if (flags >= 0) ::fcntl(output_write.get(), F_SETFL, flags & ~O_NONBLOCK);
  }

  // posix_spawn rather than fork: the tester's whole address space is not
  // copied for a child that only rearranges its handles and execs, and a
  // failed exec (or directory change) comes back as the call's own error.
  SpawnSetup setup;
  if (!setup.Prepare(child.input_fd, child.output_fd, output_write.get(), discard,
                     directory.c_str())) {
    return Start::kNoProcess;
  }
  pid_t pid = 0;
  // A stop signal between the start and the registration would miss the child.
  BlockStopSignals(true);
  const int error = ::posix_spawn(&pid, child.program.c_str(), setup.actions(),
                                  setup.attributes(), argv.data(), envp.data());
  if (error == 0) SetRunningChildGroup(pid);
  BlockStopSignals(false);
  // EAGAIN is the host refusing another process; anything else is this
  // program that could not start.
  if (error == EAGAIN) return Start::kNoProcess;
  if (error != 0) return Start::kNotStarted;
  output_write = Fd();  // the child's copy is the only writer left
  *result = Wait(pid, output_read.get());
  return *result == kProgramNotStarted ? Start::kNotStarted : Start::kStarted;
}

uint16_t PosixProgramRunner::Wait(int pid, int output) {
  Fd process(OpenProcessHandle(pid));
  const int64_t deadline =
      time_limit_ > 0 ? NowMillis() + int64_t{time_limit_} * 1000 : -1;
  bool output_open = output >= 0 && sink_ != nullptr;
  for (;;) {
    int status = 0;
    pid_t ended = 0;
    if (process.get() < 0) {
      do {
        ended = ::waitpid(pid, &status, WNOHANG);
      } while (ended < 0 && errno == EINTR);
      if (ended < 0) {  // not ours to wait for any more
        SetRunningChildGroup(0);
        return kProgramNotStarted;
      }
    }
    if (ended == 0) {
      int timeout = -1;
      if (deadline >= 0) {
        timeout =
            static_cast<int>(std::clamp<int64_t>(deadline - NowMillis(), 0, 60'000));
      }
      // Without a process handle, look again every 10 ms.
      if (process.get() < 0) timeout = timeout < 0 ? 10 : std::min(timeout, 10);
      pollfd watched[2];
      nfds_t count = 0;
      if (process.get() >= 0) watched[count++] = {process.get(), POLLIN, 0};
      if (output_open) watched[count++] = {output, POLLIN, 0};
      int ready = ::poll(watched, count, timeout);
      if (ready < 0 && errno != EINTR) {
        // It can no longer be watched: it must not run on unwatched.
        EndProcessGroup(pid);
        SetRunningChildGroup(0);
        return kProgramNotStarted;
      }
      if (output_open) output_open = PassOutput(output, sink_);
      bool done = process.get() >= 0 && ready > 0 && (watched[0].revents & POLLIN) != 0;
      if (!done && deadline >= 0 && NowMillis() >= deadline) {
        // Out of time: the child and all it started go, at once.
        timed_out_ = true;
        EndProcessGroup(pid);
        SetRunningChildGroup(0);
        if (output_open) PassOutput(output, sink_);
        return kProgramTimedOut;
      }
      if (!done) continue;
    }
    // It has ended: collect it and forget it with no stop signal in between.
    BlockStopSignals(true);
    if (ended == 0) {
      while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
    }
    SetRunningChildGroup(0);
    BlockStopSignals(false);
    // What it wrote before it ended; a program it left behind may keep the
    // pipe open, and is not waited for.
    if (output_open) PassOutput(output, sink_);
    if (ended < 0) return kProgramNotStarted;
    return ResultWord(status);
  }
}

uint16_t PosixProgramRunner::RunProgram(std::string_view name,
                                        std::string_view argument_text) {
  timed_out_ = false;
  std::optional<std::string> program = FindProgram(name);
  if (!program) return kProgramNotStarted;
  Child child;
  child.program = *program;
  child.words = SplitCommandTail(argument_text,
                                 [this](std::string_view path) { return ToHost(path); });
  uint16_t result = kProgramNotStarted;
  if (Spawn(child, &result) != Start::kStarted) return kProgramNotStarted;
  return result;
}

uint16_t PosixProgramRunner::RunCommand(std::string_view command_text) {
  timed_out_ = false;
  // Words as for a program; an operator counts only at the start of a word,
  // so a '<' or '>' inside an upload's name never redirects anything.
  std::vector<std::string> words =
      SplitCommandTail(command_text, [](std::string_view) { return std::string(); });
  Fd input, output;
  std::vector<std::string> plain;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    size_t operator_size = 0;
    if (word.rfind(">>", 0) == 0) {
      operator_size = 2;
    } else if (word[0] == '>' || word[0] == '<') {
      operator_size = 1;
    }
    if (operator_size == 0) {
      plain.push_back(word);
      continue;
    }
    std::string file = word.substr(operator_size);
    if (file.empty()) {
      if (i + 1 == words.size()) return kProgramNotStarted;  // operator without a file
      file = words[++i];
    }
    // Relative names are taken from the current DOS directory, like any name.
    std::string host = ToHost(file);
    if (host.empty()) return kProgramNotStarted;
    if (word[0] == '<') {
      input = OpenRedirection(host, O_RDONLY);
      if (input.get() < 0) return kProgramNotStarted;
    } else {
      output = OpenRedirection(
          host, O_WRONLY | O_CREAT | (operator_size == 2 ? O_APPEND : O_TRUNC));
      if (output.get() < 0) return kProgramNotStarted;
    }
  }
  if (plain.empty()) return 0;  // only redirections: nothing to run

  std::optional<std::string> program = FindProgram(plain[0]);
  if (!program) return kProgramNotStarted;
  Child child;
  child.program = *program;
  for (size_t i = 1; i < plain.size(); ++i) {
    std::vector<std::string> rewritten = SplitCommandTail(
        plain[i], [this](std::string_view path) { return ToHost(path); });
    child.words.insert(child.words.end(), rewritten.begin(), rewritten.end());
  }
  child.input_fd = input.get();
  child.output_fd = output.get();
  uint16_t result = kProgramNotStarted;
  switch (Spawn(child, &result)) {
    case Start::kStarted:
      return result;
    case Start::kNoProcess:
      // The host cannot make a process at all: the interpreter could not start.
      FatalStop(command_text, kExitInterpreterNotStarted);
    case Start::kNotStarted:
      break;
  }
  return kProgramNotStarted;
}

}  // namespace zelm
