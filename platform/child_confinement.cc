#include "platform/child_confinement.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace zelm {
namespace {

// The kernel's Landlock interface, spelled out here: the ABI is stable, and
// the C library's headers may be older than the kernel the programs run on.
constexpr uint64_t kExecute = 1ULL << 0;
constexpr uint64_t kWriteFile = 1ULL << 1;
constexpr uint64_t kRemoveDir = 1ULL << 4;
constexpr uint64_t kRemoveFile = 1ULL << 5;
constexpr uint64_t kMakeChar = 1ULL << 6;
constexpr uint64_t kMakeDir = 1ULL << 7;
constexpr uint64_t kMakeReg = 1ULL << 8;
constexpr uint64_t kMakeSock = 1ULL << 9;
constexpr uint64_t kMakeFifo = 1ULL << 10;
constexpr uint64_t kMakeBlock = 1ULL << 11;
constexpr uint64_t kMakeSym = 1ULL << 12;
constexpr uint64_t kRefer = 1ULL << 13;      // ABI 2
constexpr uint64_t kTruncate = 1ULL << 14;   // ABI 3
constexpr uint64_t kBindTcp = 1ULL << 0;     // ABI 4
constexpr uint64_t kConnectTcp = 1ULL << 1;  // ABI 4
constexpr unsigned kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

struct RulesetAttr {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
};

struct __attribute__((packed)) PathBeneathAttr {
  uint64_t allowed_access;
  int32_t parent_fd;
};

// What is handled (denied unless a rule allows it): every kind of change and
// every execution. Reading stays free: an archiver must read its archive,
// a scanner its database, wherever they lie.
uint64_t HandledFs(int abi) {
  uint64_t handled = kExecute | kWriteFile | kRemoveDir | kRemoveFile | kMakeChar |
                     kMakeDir | kMakeReg | kMakeSock | kMakeFifo | kMakeBlock | kMakeSym;
  if (abi >= 2) handled |= kRefer;
  if (abi >= 3) handled |= kTruncate;
  return handled;
}

// Files and directories, never FIFOs, sockets or devices.
uint64_t WritableAccess(int abi) {
  return HandledFs(abi) & ~(kExecute | kMakeChar | kMakeBlock | kMakeFifo | kMakeSock);
}

// Rights that a rule on a file (not a directory) may carry.
constexpr uint64_t kFileRights = kExecute | kWriteFile | (1ULL << 2) | kTruncate;

bool AddRule(int ruleset, const std::string& path, uint64_t access) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return true;  // nothing there to allow
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) access &= kFileRights;
  PathBeneathAttr rule{access, fd};
  const bool added = access == 0 || ::syscall(SYS_landlock_add_rule, ruleset,
                                              kRulePathBeneath, &rule, 0) == 0;
  ::close(fd);
  return added;
}

// `inner` is `outer` or lies beneath it.
bool IsOrContains(const std::string& outer, const std::string& inner) {
  if (inner == outer) return true;
  const std::string prefix = outer == "/" ? outer : outer + "/";
  return inner.compare(0, prefix.size(), prefix) == 0;
}

void Narrow(const std::string& directory, const std::vector<std::string>& inside,
            const std::function<std::vector<std::string>(const std::string&)>& list,
            std::vector<std::string>* paths) {
  for (const std::string& name : list(directory)) {
    if (name == "." || name == "..") continue;
    const std::string entry = directory == "/" ? "/" + name : directory + "/" + name;
    std::vector<std::string> below;
    bool is_board = false;
    for (const std::string& b : inside) {
      if (b == entry) is_board = true;
      if (b != entry && IsOrContains(entry, b)) below.push_back(b);
    }
    if (is_board) continue;
    if (below.empty()) {
      paths->push_back(entry);
    } else {
      Narrow(entry, below, list, paths);
    }
  }
}

}  // namespace

ConfineMode ConfineModeFrom(const std::optional<std::string>& text) {
  if (text && *text == "require") return ConfineMode::kRequire;
  if (text && *text == "off") return ConfineMode::kOff;
  return ConfineMode::kAuto;
}

int KernelLandlockProbe::Abi() const {
  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

ConfinementStatus ProbeConfinement(ConfineMode mode, const LandlockProbe& probe) {
  ConfinementStatus status;
  status.mode = mode;
  if (mode != ConfineMode::kOff) status.abi = probe.Abi();
  return status;
}

const std::vector<std::string>& SystemProgramDirectories() {
  static const std::vector<std::string> directories = {
      "/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};
  return directories;
}

ExecutionPlan PlanExecution(
    const std::vector<std::string>& roots, const std::vector<std::string>& board,
    const std::function<std::vector<std::string>(const std::string&)>& list) {
  ExecutionPlan plan;
  for (const std::string& root : roots) {
    std::vector<std::string> inside;
    bool beneath_board = false;
    for (const std::string& b : board) {
      if (IsOrContains(b, root))
        beneath_board = true;
      else if (IsOrContains(root, b))
        inside.push_back(b);
    }
    if (beneath_board) {
      plan.notes.push_back("nothing is run from " + root + ", a board directory");
      continue;
    }
    if (inside.empty()) {
      plan.paths.push_back(root);
      continue;
    }
    std::string held;
    for (const std::string& b : inside) held += (held.empty() ? "" : ", ") + b;
    plan.notes.push_back("programs run from " + root + " only outside " + held);
    Narrow(root, inside, list, &plan.paths);
  }
  std::sort(plan.paths.begin(), plan.paths.end());
  plan.paths.erase(std::unique(plan.paths.begin(), plan.paths.end()), plan.paths.end());
  return plan;
}

ChildRuleset::~ChildRuleset() {
  if (fd_ >= 0) ::close(fd_);
}

ChildRuleset::ChildRuleset(ChildRuleset&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

ChildRuleset& ChildRuleset::operator=(ChildRuleset&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

ChildRuleset ChildRuleset::Build(const ConfinementPlan& plan, int abi) {
  if (abi <= 0) return ChildRuleset();
  RulesetAttr attr{HandledFs(abi), 0};
  size_t size = sizeof attr.handled_access_fs;
  if (abi >= 4 && !plan.network) {
    // No rule allows a port: every TCP bind and connect is refused.
    attr.handled_access_net = kBindTcp | kConnectTcp;
    size = sizeof attr;
  }
  const int fd = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (fd < 0) return ChildRuleset();
  ChildRuleset ruleset(fd);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  bool ok = true;
  for (const std::string& path : plan.writable)
    ok = ok && AddRule(fd, path, WritableAccess(abi));
  for (const std::string& path : plan.executable) ok = ok && AddRule(fd, path, kExecute);
  // Where output is thrown away; the character device itself, nothing beside it.
  ok = ok && AddRule(fd, "/dev/null", kWriteFile | (abi >= 3 ? kTruncate : 0));
  if (!ok) return ChildRuleset();
  return ruleset;
}

bool EnterConfinement(int ruleset_fd) {
  // The kernel writes a core file itself, past the rules: none at all.
  const rlimit no_core{0, 0};
  if (::setrlimit(RLIMIT_CORE, &no_core) != 0) return false;
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return ::syscall(SYS_landlock_restrict_self, ruleset_fd, 0) == 0;
}

}  // namespace zelm
