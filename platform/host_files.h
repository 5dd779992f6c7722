// Whole-file work on host paths for programs that handle files the BBS owns:
// looking at a file without following links, copying it aside, moving it to
// a directory, replacing it. Each failure comes back as a sentence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelm {

enum class HostFileKind { kMissing, kRegular, kLink, kDirectory, kOther };

struct HostFileFacts {
  HostFileKind kind = HostFileKind::kMissing;
  uint64_t size = 0;
  int64_t modified_ns = 0;  // modification time, nanoseconds since 1970
  uint64_t device = 0, inode = 0;
};

// The same file as when it was looked at: same file system and inode, size
// and modification time. A file swapped in under the name differs.
inline bool SameFile(const HostFileFacts& a, const HostFileFacts& b) {
  return a.kind == b.kind && a.size == b.size && a.modified_ns == b.modified_ns &&
         a.device == b.device && a.inode == b.inode;
}

// What a run that was killed left behind in a directory, by the names this
// class gives: partial copies (removed by CleanStaleTemporaries) and files
// set aside whole (SetAside), which only the caller knows where to put.
struct SetAsideFile {
  std::string path;           // the file as it lies now
  std::string original_name;  // the name it had
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // The process's working directory, absolute; "" when it cannot be read.
  virtual std::string WorkingDirectory() = 0;
  // lstat: a link is a link, never what it points at.
  virtual HostFileFacts Look(const std::string& path) = 0;
  virtual bool MakeDirectory(const std::string& path, std::string* error) = 0;
  // A directory, links followed (a configured directory may be a link).
  virtual bool IsDirectory(const std::string& path) = 0;
  // The names in directory `dir` equal to `name` apart from ASCII case.
  virtual std::vector<std::string> NamesIgnoringCase(const std::string& dir,
                                                     const std::string& name) = 0;
  // Copies a regular file's bytes to a new file `to` (which must not exist),
  // keeping its modification time. Opens `from` without following a link and
  // without blocking, and refuses anything that is not a regular file.
  // `copied`, when given, receives the facts of the very file copied.
  virtual bool CopyFile(const std::string& from, const std::string& to,
                        std::string* error, HostFileFacts* copied = nullptr) = 0;
  // Moves `file` into directory `dir` under its own name, or with ".1",
  // ".2" ... added when that name is taken; never overwrites. Across file
  // systems: copy, fsync, link into place, then unlink the original, so a
  // failure never leaves a partial file. `moved_to` receives the new path.
  virtual bool MoveInto(const std::string& file, const std::string& dir,
                        std::string* moved_to, std::string* error) = 0;
  // The same under `name` (with ".1" ... when taken) in place of its own.
  virtual bool MoveIntoAs(const std::string& file, const std::string& dir,
                          const std::string& name, std::string* moved_to,
                          std::string* error) = 0;
  // Takes the name away at once: renames `file` within its own directory to
  // ".zelmcheck-held-", this process's id, "-" and the name. A file of ours
  // that a run which was killed left so is found by StaleInDirectory.
  virtual bool SetAside(const std::string& file, std::string* aside,
                        std::string* error) = 0;
  // In `dir`: removes the partial copies (".zelmcheck-PID-N") of runs that
  // no longer live, and gives the files they set aside.
  virtual std::vector<SetAsideFile> CleanStaleTemporaries(const std::string& dir) = 0;
  // The same to exactly `target`; fails when `target` exists.
  virtual bool MoveTo(const std::string& file, const std::string& target,
                      std::string* error) = 0;
  // Puts the bytes of `source` in place of `target`, keeping target's
  // permission bits: a temporary file beside target, fsync, rename over it.
  virtual bool Replace(const std::string& target, const std::string& source,
                       std::string* error) = 0;
};

class PosixHostFiles : public HostFiles {
 public:
  std::string WorkingDirectory() override;
  HostFileFacts Look(const std::string& path) override;
  bool MakeDirectory(const std::string& path, std::string* error) override;
  bool IsDirectory(const std::string& path) override;
  std::vector<std::string> NamesIgnoringCase(const std::string& dir,
                                             const std::string& name) override;
  bool CopyFile(const std::string& from, const std::string& to, std::string* error,
                HostFileFacts* copied = nullptr) override;
  bool MoveInto(const std::string& file, const std::string& dir, std::string* moved_to,
                std::string* error) override;
  bool MoveIntoAs(const std::string& file, const std::string& dir,
                  const std::string& name, std::string* moved_to,
                  std::string* error) override;
  bool SetAside(const std::string& file, std::string* aside, std::string* error) override;
  std::vector<SetAsideFile> CleanStaleTemporaries(const std::string& dir) override;
  bool MoveTo(const std::string& file, const std::string& target,
              std::string* error) override;
  bool Replace(const std::string& target, const std::string& source,
               std::string* error) override;
};

}  // namespace zelm
