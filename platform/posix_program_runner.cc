#include "platform/posix_program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>

#include "platform/child_environment.h"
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
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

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

// Where a child's handles 0, 1 and 2 come from: a descriptor of ours
// (>= 0), /dev/null (kNull) or as they stand (kKeep).
constexpr int kNull = -1;
constexpr int kKeep = -2;
struct HandlePlan {
  int from[3] = {kNull, kKeep, kKeep};
};

// Standard input from `input_fd` or /dev/null; handle 1 from `output_fd`,
// else `sink_fd`, else as inherited; handle 2 from `sink_fd` or as
// inherited; with `discard`, /dev/null in place of "as inherited". A closed
// handle is never handed on (the child would hand it to whatever it opens
// first), it gets /dev/null.
HandlePlan PlanHandles(int input_fd, int output_fd, int sink_fd, bool discard) {
  HandlePlan plan;
  plan.from[0] = input_fd >= 0 ? input_fd : kNull;
  if (output_fd < 0) output_fd = sink_fd;
  auto handle = [&](int h, int fd) {
    if (fd >= 0) return fd;
    return !discard && IsOpen(h) ? kKeep : kNull;
  };
  plan.from[1] = handle(1, output_fd);
  plan.from[2] = handle(2, sink_fd);
  return plan;
}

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

  // Handles as `handles` says; the child starts in `directory` (unchanged
  // when empty) with no signal blocked, in a session of its own: no
  // controlling terminal, and a process group that can be killed whole.
  // False when the host cannot set this up.
  bool Prepare(const HandlePlan& handles, const char* directory) {
    if (!actions_ready_ || !attributes_ready_) return false;
    int failed = 0;
    for (int h = 0; h < 3 && failed == 0; ++h) failed = Handle(h, handles.from[h]);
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
  int Handle(int handle, int from) {
    if (from >= 0) return ::posix_spawn_file_actions_adddup2(&actions_, from, handle);
    if (from == kKeep) return 0;
    return ::posix_spawn_file_actions_addopen(&actions_, handle, "/dev/null",
                                              handle == 0 ? O_RDONLY : O_WRONLY, 0);
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actions_ready_ = false;
  bool attributes_ready_ = false;
};

// The same set-up as posix_spawn's, by hand, for a child that must also
// enter its confinement before exec. Only async-signal-safe calls between
// fork and exec; what fails is written to `report` as an errno value.
// What a confined child needs between its start and the exec. It runs in
// our memory (see Spawn), so it makes no allocation and calls only the
// system; what fails before the exec is left in `error`.
struct ConfinedStart {
  const HandlePlan* handles;
  const char* directory;
  int ruleset;
  const char* program;
  char* const* argv;
  char* const* envp;
  volatile int error = 0;
};

[[noreturn]] void StartChild(ConfinedStart& start) {
  const HandlePlan& handles = *start.handles;
  const char* directory = start.directory;
  auto fail = [&start](int error) {
    start.error = error;
    ::_exit(127);
  };
  // The tester's own handlers must never run here: back to the defaults
  // while every signal is still blocked.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    struct sigaction current;
    if (::sigaction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL) {
      ::sigaction(signal_number, &plain, nullptr);
    }
  }
  if (::setsid() < 0) fail(errno);
  for (int h = 0; h < 3; ++h) {
    int from = handles.from[h];
    if (from == kKeep) continue;
    if (from == kNull) {
      from = ::open("/dev/null", h == 0 ? O_RDONLY : O_WRONLY);
      if (from < 0) fail(errno);
    }
    if (::dup2(from, h) < 0) fail(errno);
    if (handles.from[h] == kNull && from != h) ::close(from);
  }
  if (directory[0] != '\0' && ::chdir(directory) != 0) fail(errno);
  if (!EnterConfinement(start.ruleset)) fail(errno != 0 ? errno : EPERM);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(start.program, start.argv, start.envp);
  fail(errno);
  ::_exit(127);
}

int ConfinedChildMain(void* start) { StartChild(*static_cast<ConfinedStart*>(start)); }

// Room for StartChild's few frames.
constexpr size_t kConfinedStartStack = 64 * 1024;

// Entry names of a host directory, for narrowing the rules around a board
// directory; none when it cannot be read.
std::vector<std::string> EntryNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

// `host_path` with its links resolved; as given when it leads nowhere.
std::string Resolved(const std::string& host_path) {
  char buffer[PATH_MAX];
  if (::realpath(host_path.c_str(), buffer) == nullptr) return host_path;
  return buffer;
}

std::string DirectoryOf(const std::string& host_path) {
  const size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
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
                                       const DriveTable& drives, Clock& clock,
                                       ChildSetup setup)
    : fs_(fs),
      environment_(environment),
      drives_(drives),
      clock_(clock),
      setup_(std::move(setup)) {
  child_environment_ = ChildEnvironment(
      environment_.HostStrings(),
      ChildPathValue(environment_.Get("PATH").value_or(""),
                     environment_.DosPathValue(drives_),
                     [this](std::string_view dos_path) { return ToHost(dos_path); }),
      setup_.tmpdir);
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

const ChildRuleset& PosixProgramRunner::RulesetFor(const ProgramCall& call,
                                                   const std::string& program,
                                                   std::vector<std::string>* notes) {
  // A walk starts the scanner with the same rules in every directory: what
  // the call asks for is resolved and built once.
  std::string asked = call.rules.network ? "net" : "";
  for (const std::string& path : call.rules.writable) asked += "\nw" + path;
  for (const std::string& path : call.rules.board) asked += "\nb" + path;
  asked += "\np" + program;
  auto known = rulesets_.find(asked);
  if (known == rulesets_.end())
    known = rulesets_.emplace(asked, BuildRuleset(call, program)).first;
  *notes = known->second.notes;
  return known->second.ruleset;
}

PosixProgramRunner::KnownRuleset PosixProgramRunner::BuildRuleset(
    const ProgramCall& call, const std::string& program) {
  auto host_list = [this](const std::vector<std::string>& dos_paths) {
    std::vector<std::string> paths;
    for (const std::string& dos_path : dos_paths) {
      if (dos_path.empty()) continue;
      const std::string host = ToHost(dos_path);
      if (!host.empty()) paths.push_back(Resolved(host));
    }
    return paths;
  };
  ConfinementPlan plan;
  plan.writable = host_list(call.rules.writable);
  std::vector<std::string> board = host_list(call.rules.board);
  if (!setup_.tmpdir.empty()) {
    plan.writable.push_back(Resolved(setup_.tmpdir));
    board.push_back(Resolved(setup_.tmpdir));
  }
  std::vector<std::string> roots;
  for (const std::string& directory : SystemProgramDirectories()) {
    roots.push_back(Resolved(directory));
  }
  roots.push_back(DirectoryOf(Resolved(program)));
  ExecutionPlan execution = PlanExecution(roots, board, EntryNames);
  plan.executable = std::move(execution.paths);
  plan.network = call.rules.network;
  return KnownRuleset{ChildRuleset::Build(plan, setup_.confinement.abi),
                      std::move(execution.notes)};
}

PosixProgramRunner::Start PosixProgramRunner::Spawn(const Child& child,
                                                    const ProgramCall& call, Watch& watch,
                                                    std::vector<std::string>* notes,
                                                    uint16_t* result) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(child.program.c_str()));
  for (const std::string& word : child.words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : child_environment_) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  const std::string directory =
      call.directory.empty() ? CurrentHostDirectory() : ToHost(call.directory);

  // With a sink the child writes into a pipe that only we read: its bytes
  // never reach a terminal as they are. A sink that throws everything away
  // needs no pipe: the child writes to /dev/null.
  const bool discard = watch.sink != nullptr && watch.sink->DiscardsAll();
  Fd output_read, output_write;
  if (watch.sink != nullptr && !discard) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return Start::kNoProcess;
    output_read = Fd(AboveStandardHandles(ends[0]));
    output_write = Fd(AboveStandardHandles(ends[1]));
    if (output_read.get() < 0 || output_write.get() < 0) return Start::kNoProcess;
    // The child gets a blocking pipe, as any program expects.
    int flags = ::fcntl(output_write.get(), F_GETFL);
    if (flags >= 0) ::fcntl(output_write.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  const HandlePlan handles =
      PlanHandles(child.input_fd, child.output_fd, output_write.get(), discard);

  pid_t pid = 0;
  int error = 0;
  if (setup_.confinement.Active()) {
    const ChildRuleset& ruleset = RulesetFor(call, child.program, notes);
    if (ruleset.fd() < 0) {
      // Unconfined it would have more than it is allowed: it does not run.
      notes->push_back("the child could not be confined and was not started");
      return Start::kNotStarted;
    }
    // As posix_spawn does it: the child runs in our memory, on a stack of
    // its own, and we wait until it has exec'd or failed (CLONE_VFORK), so
    // nothing of the tester is copied for it. Its rules, session and
    // handles are its own. Every signal stays blocked until it is gone from
    // our memory: no handler of ours may run on its side.
    ConfinedStart start{&handles,     directory.c_str(),
                        ruleset.fd(), child.program.c_str(),
                        argv.data(),  envp.data()};
    std::vector<char> stack(kConfinedStartStack);
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    pid = ::clone(ConfinedChildMain, stack.data() + stack.size(),
                  CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    if (pid < 0) error = errno;
    if (pid > 0) SetRunningChildGroup(pid);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid > 0) {
      error = start.error;
      if (error != 0) {
        BlockStopSignals(true);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        SetRunningChildGroup(0);
        BlockStopSignals(false);
        // EAGAIN from exec is the host out of processes or memory.
        if (error == EAGAIN) error = ENOEXEC;
      }
    }
  } else {
    // posix_spawn rather than fork: the tester's whole address space is not
    // copied for a child that only rearranges its handles and execs, and a
    // failed exec (or directory change) comes back as the call's own error.
    SpawnSetup setup;
    if (!setup.Prepare(handles, directory.c_str())) return Start::kNoProcess;
    // A stop signal between the start and the registration would miss the child.
    BlockStopSignals(true);
    error = ::posix_spawn(&pid, child.program.c_str(), setup.actions(),
                          setup.attributes(), argv.data(), envp.data());
    if (error == 0) SetRunningChildGroup(pid);
    BlockStopSignals(false);
  }
  // EAGAIN is the host refusing another process; anything else is this
  // program that could not start.
  if (error == EAGAIN) return Start::kNoProcess;
  if (error != 0) return Start::kNotStarted;
  output_write = Fd();  // the child's copy is the only writer left
  *result = Wait(pid, output_read.get(), watch);
  return *result == kProgramNotStarted ? Start::kNotStarted : Start::kStarted;
}
uint16_t PosixProgramRunner::Wait(int pid, int output, Watch& watch) {
  Fd process(OpenProcessHandle(pid));
  auto now_ms = [this] { return clock_.MonotonicMicros() / 1000; };
  const int64_t deadline = watch.time_limit_ms > 0 ? now_ms() + watch.time_limit_ms : -1;
  ChildOutputSink* sink = watch.sink;
  bool output_open = output >= 0 && sink != nullptr;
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
        timeout = static_cast<int>(std::clamp<int64_t>(deadline - now_ms(), 0, 60'000));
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
      if (output_open) output_open = PassOutput(output, sink);
      bool done = process.get() >= 0 && ready > 0 && (watched[0].revents & POLLIN) != 0;
      if (!done && deadline >= 0 && now_ms() >= deadline) {
        // Out of time: the child and all it started go, at once.
        watch.timed_out = true;
        EndProcessGroup(pid);
        SetRunningChildGroup(0);
        if (output_open) PassOutput(output, sink);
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
    if (output_open) PassOutput(output, sink);
    if (ended < 0) return kProgramNotStarted;
    return ResultWord(status);
  }
}

bool PosixProgramRunner::CommandChild(std::string_view command_text, Child* child,
                                      int* input_fd, int* output_fd,
                                      bool* nothing_to_run) {
  // Words as for a program; an operator counts only at the start of a word,
  // so a '<' or '>' inside an upload's name never redirects anything.
  std::vector<std::string> words =
      SplitCommandTail(command_text, [](std::string_view) { return std::string(); });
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
      if (i + 1 == words.size()) return false;  // operator without a file
      file = words[++i];
    }
    // Relative names are taken from the current DOS directory, like any name.
    std::string host = ToHost(file);
    if (host.empty()) return false;
    Fd opened =
        word[0] == '<'
            ? OpenRedirection(host, O_RDONLY)
            : OpenRedirection(
                  host, O_WRONLY | O_CREAT | (operator_size == 2 ? O_APPEND : O_TRUNC));
    if (opened.get() < 0) return false;
    int* slot = word[0] == '<' ? input_fd : output_fd;
    if (*slot >= 0) ::close(*slot);
    *slot = opened.release();
  }
  *nothing_to_run = plain.empty();
  if (plain.empty()) return true;

  std::optional<std::string> program = FindProgram(plain[0]);
  if (!program) return false;
  child->program = *program;
  for (size_t i = 1; i < plain.size(); ++i) {
    std::vector<std::string> rewritten = SplitCommandTail(
        plain[i], [this](std::string_view path) { return ToHost(path); });
    child->words.insert(child->words.end(), rewritten.begin(), rewritten.end());
  }
  return true;
}

ProgramResult PosixProgramRunner::Run(const ProgramCall& call) {
  ProgramResult result;
  Watch watch;
  watch.sink = call.output;
  watch.time_limit_ms =
      call.time_limit ? call.time_limit->count() : setup_.time_limit.count();
  Child child;
  Fd input, output;
  if (call.form == ProgramCall::Form::kProgram) {
    std::optional<std::string> program = FindProgram(call.program);
    if (!program) return result;
    child.program = *program;
    child.words = SplitCommandTail(
        call.text, [this](std::string_view path) { return ToHost(path); });
  } else {
    int input_fd = -1, output_fd = -1;
    bool nothing_to_run = false;
    const bool ready =
        CommandChild(call.text, &child, &input_fd, &output_fd, &nothing_to_run);
    input = Fd(input_fd);
    output = Fd(output_fd);
    if (!ready) return result;
    if (nothing_to_run) {  // only redirections
      result.word = 0;
      return result;
    }
    child.input_fd = input.get();
    child.output_fd = output.get();
  }
  uint16_t word = kProgramNotStarted;
  const Start start = Spawn(child, call, watch, &result.notes, &word);
  result.timed_out = watch.timed_out;
  if (start == Start::kStarted) result.word = word;
  // The host cannot make a process at all: the interpreter could not start.
  if (start == Start::kNoProcess && call.form == ProgramCall::Form::kCommand) {
    FatalStop(call.text, kExitInterpreterNotStarted);
  }
  return result;
}

}  // namespace zelm
