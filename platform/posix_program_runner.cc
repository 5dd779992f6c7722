#include "platform/posix_program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program_exit.h"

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

// --- In the forked child: async-signal-safe calls only. ---

bool ChildIsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

void ChildNullOnto(int target, int flags) {
  int fd = ::open("/dev/null", flags);
  if (fd >= 0 && fd != target) {
    ::dup2(fd, target);
    ::close(fd);
  }
}

[[noreturn]] void ChildFail(int report_fd) {
  int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

[[noreturn]] void ChildExec(const char* program, char* const* argv, char* const* envp,
                            const char* directory, int input_fd, int output_fd,
                            int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (input_fd >= 0) {
    if (::dup2(input_fd, 0) < 0) ChildFail(report_fd);
  } else {
    ChildNullOnto(0, O_RDONLY);
  }
  if (output_fd >= 0) {
    if (::dup2(output_fd, 1) < 0) ChildFail(report_fd);
  } else if (!ChildIsOpen(1)) {
    ChildNullOnto(1, O_WRONLY);  // a closed handle is never handed on
  }
  if (!ChildIsOpen(2)) ChildNullOnto(2, O_WRONLY);
  if (directory[0] != '\0' && ::chdir(directory) != 0) ChildFail(report_fd);
  ::execve(program, argv, envp);
  ChildFail(report_fd);
}

}  // namespace

PosixProgramRunner::PosixProgramRunner(DosFileSystem& fs, const Environment& environment,
                                       const DriveTable& drives)
    : fs_(fs), environment_(environment), drives_(drives) {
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
  std::string dos_path(1, static_cast<char>('A' + drive - 1));
  dos_path += ':';
  dos_path += directory;
  return ToHost(dos_path);
}

PosixProgramRunner::Start PosixProgramRunner::Spawn(const Child& child,
                                                    uint16_t* result) const {
  // Everything the child needs is built before the fork.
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

  // A failed execve reports its errno through this pipe; a successful one
  // closes it unseen.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Start::kNoProcess;
  Fd report_read(AboveStandardHandles(report[0]));
  Fd report_write(AboveStandardHandles(report[1]));
  if (report_read.get() < 0 || report_write.get() < 0) return Start::kNoProcess;

  const pid_t pid = ::fork();
  if (pid < 0) return Start::kNoProcess;
  if (pid == 0) {
    ChildExec(child.program.c_str(), argv.data(), envp.data(), directory.c_str(),
              child.input_fd, child.output_fd, report_write.get());
  }
  report_write = Fd();

  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Start::kNotStarted;
  }
  if (got == static_cast<ssize_t>(sizeof child_error)) return Start::kNotStarted;
  if (WIFEXITED(status)) {
    *result = static_cast<uint16_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    *result = static_cast<uint16_t>(0x100 + WTERMSIG(status));
  } else {
    return Start::kNotStarted;
  }
  return Start::kStarted;
}

uint16_t PosixProgramRunner::RunProgram(std::string_view name,
                                        std::string_view argument_text) {
  if (argument_text.size() > kMaxArgumentText) return kProgramNotStarted;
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
  if (command_text.size() > kMaxCommandText) {
    FatalStop(command_text, kExitCommandTooLong);
  }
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
