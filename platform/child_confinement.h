// Confinement of the programs' children with Landlock, the kernel's own
// sandbox for unprivileged processes: a child handles strangers' bytes (an
// archiver parsing a hostile archive), so it may write only beneath what its
// step needs, make no FIFO, socket or device, run nothing from the board's
// directories and, when its step says so, open no TCP connection.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// ZELM_CONFINE: "require" refuses a run whose children cannot be confined;
// "off" does not confine them; anything else (or nothing) confines them
// when the kernel can.
enum class ConfineMode { kAuto, kRequire, kOff };
ConfineMode ConfineModeFrom(const std::optional<std::string>& text);

// The kernel's Landlock ABI version, 0 when it has none (older than 5.13,
// or not enabled).
class LandlockProbe {
 public:
  virtual ~LandlockProbe() = default;
  virtual int Abi() const = 0;
};

class KernelLandlockProbe : public LandlockProbe {
 public:
  int Abi() const override;
};

struct ConfinementStatus {
  ConfineMode mode = ConfineMode::kAuto;
  int abi = 0;  // 0: no Landlock
  bool Active() const { return mode != ConfineMode::kOff && abi > 0; }
  // Required and not to be had: the run tests nothing.
  bool Refused() const { return mode == ConfineMode::kRequire && !Active(); }
};
// Asks `probe` once, unless confinement is off.
ConfinementStatus ProbeConfinement(ConfineMode mode, const LandlockProbe& probe);

// The system's program and library directories: a confined child may run
// what lies beneath them (and its own program).
const std::vector<std::string>& SystemProgramDirectories();

// Where a confined child may run programs: beneath each of `roots` (host
// directories or files, links resolved), except beneath any of `board`. A
// root that holds a board directory is narrowed to its entries beside the
// way down to it, level by level (`list` gives a directory's entry names),
// and a note says so; a root that is or lies beneath a board directory is
// dropped, with a note.
struct ExecutionPlan {
  std::vector<std::string> paths;
  std::vector<std::string> notes;
};
ExecutionPlan PlanExecution(
    const std::vector<std::string>& roots, const std::vector<std::string>& board,
    const std::function<std::vector<std::string>(const std::string&)>& list);

// What one confined child may do, in host paths.
struct ConfinementPlan {
  std::vector<std::string> writable;    // directories
  std::vector<std::string> executable;  // directories or files
  bool network = false;
};

// A Landlock rule set built in the parent, handed to the child by its
// descriptor. Paths that do not exist are left out.
class ChildRuleset {
 public:
  ChildRuleset() = default;
  ~ChildRuleset();
  ChildRuleset(ChildRuleset&& other) noexcept;
  ChildRuleset& operator=(ChildRuleset&& other) noexcept;
  ChildRuleset(const ChildRuleset&) = delete;
  ChildRuleset& operator=(const ChildRuleset&) = delete;

  // Nothing valid (fd() < 0) when the kernel refuses.
  static ChildRuleset Build(const ConfinementPlan& plan, int abi);
  int fd() const { return fd_; }

 private:
  explicit ChildRuleset(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// In the child, between fork and exec: no new privileges, the rule set, no
// core files. Async-signal-safe. False when the child is not confined and
// must not run.
bool EnterConfinement(int ruleset_fd);

}  // namespace zelm
