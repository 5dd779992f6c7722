/*
 * Implements PosixHostFiles with POSIX calls: looking at, listing, copying, moving, setting aside
 * and replacing host files. Copies go through CopyToNew, which opens the source as a plain file
 * without following links, creates the target exclusively, and counts only after fsync and close
 * succeed; a failed copy unlinks its target. Moves link and then unlink, so a name is never
 * replaced, and across file systems copy to a hidden name in the target directory first. Hidden
 * names carry the process id, so CleanStaleTemporaries can tell the leftovers of ended runs from
 * live ones.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/dos_text.h"

namespace zelm {
namespace {

// Reads errno, so it must be called right after the failing call, before anything else can change
// it.
std::string Failure(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Owns one descriptor and closes it on destruction; -1, as OpenRegular returns on failure, holds
// nothing.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failed close (where a full disk may show).
  bool Close() {
    // fd_ is cleared first so the destructor does not close the descriptor a second time.
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a" gives ".", "/x" gives "/", "/a/b" gives "/a".
std::string DirName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Reads until end of file; a short write is continued from where it stopped, and a write that
// returns 0 counts as failure so the loop cannot spin.
bool CopyBytes(int in, int out, const std::string& from, const std::string& to,
               std::string* error) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = Failure("cannot read", from);
      return false;
    }
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        *error = Failure("cannot write", to);
        return false;
      }
      done += put;
    }
  }
}

// Opens a regular file for reading: no link followed, no FIFO waited on,
// no terminal taken.
int OpenRegular(const std::string& path, struct stat* st, std::string* error) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG check then turns away;
  // O_NOFOLLOW makes a link fail to open.
  const int fd =
      open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = Failure("cannot open", path);
    return -1;
  }
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    *error = "not a plain file: " + path;
    close(fd);
    return -1;
  }
  return fd;
}

HostFileFacts FactsOf(const struct stat& st) {
  HostFileFacts facts;
  if (S_ISLNK(st.st_mode)) {
    facts.kind = HostFileKind::kLink;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = HostFileKind::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    facts.kind = HostFileKind::kRegular;
  } else {
    facts.kind = HostFileKind::kOther;
  }
  facts.size = static_cast<uint64_t>(st.st_size);
  // tv_sec 2 and tv_nsec 5 give 2000000005.
  facts.modified_ns =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  facts.device = static_cast<uint64_t>(st.st_dev);
  facts.inode = static_cast<uint64_t>(st.st_ino);
  return facts;
}

// Copies `from` to the new file `to` with `mode`; fsync before it counts.
bool CopyToNew(const std::string& from, const std::string& to, mode_t mode,
               bool keep_time, std::string* error, HostFileFacts* copied = nullptr) {
  struct stat st {};
  Descriptor in(OpenRegular(from, &st, error));
  if (in.get() < 0) return false;
  // The facts come from the opened descriptor, so they describe the very file copied even if the
  // path changes later.
  if (copied != nullptr) *copied = FactsOf(st);
  Descriptor out(
      open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.get() < 0) {
    *error = Failure("cannot create", to);
    return false;
  }
  bool ok = CopyBytes(in.get(), out.get(), from, to, error);
  if (ok && keep_time) {
    // The source's access and modification times.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out.get(), times);
  }
  // fsync before close so that a failed write to disk shows here.
  if (ok && fsync(out.get()) != 0) {
    *error = Failure("cannot write", to);
    ok = false;
  }
  // Close runs even after a failure, but only the first error is kept.
  if (!out.Close() && ok) {
    *error = Failure("cannot write", to);
    ok = false;
  }
  // Removes the partly written target; `out` is closed by now.
  if (!ok) unlink(to.c_str());
  return ok;
}

// Copies `from` to a new hidden file in `dir` and names it in `temporary`.
// A name left by a run that was killed (and whose process id came round
// again) is passed over.
bool CopyToTemporary(const std::string& from, const std::string& dir, mode_t mode,
                     bool keep_time, std::string* temporary, std::string* error) {
  // Tries ".zelmcheck-<pid>-0" up to "-99"; any existing entry of that name, a link too, is passed
  // over.
  for (int n = 0; n < 100; ++n) {
    *temporary =
        dir + "/.zelmcheck-" + std::to_string(getpid()) + "-" + std::to_string(n);
    struct stat st {};
    if (lstat(temporary->c_str(), &st) == 0) continue;
    return CopyToNew(from, *temporary, mode, keep_time, error);
  }
  *error = "no free temporary name in " + dir;
  return false;
}

}  // namespace

std::string PosixHostFiles::WorkingDirectory() {
  char buffer[4096];
  // Empty when the directory cannot be read or its path does not fit in 4096 bytes.
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

HostFileFacts PosixHostFiles::Look(const std::string& path) {
  struct stat st {};
  // lstat describes a link itself; a missing path gives default facts.
  if (lstat(path.c_str(), &st) != 0) return HostFileFacts{};
  return FactsOf(st);
}

bool PosixHostFiles::MakeDirectory(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  *error = Failure("cannot make directory", path);
  return false;
}

bool PosixHostFiles::IsDirectory(const std::string& path) {
  struct stat st {};
  // Unlike Look, stat follows links, so a link to a directory counts.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> PosixHostFiles::NamesIgnoringCase(const std::string& dir,
                                                           const std::string& name) {
  std::vector<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return names;
  // Several names may differ only in case, so every match is collected.
  while (const dirent* entry = readdir(listing)) {
    if (EqualsIgnoringAsciiCase(entry->d_name, name)) names.emplace_back(entry->d_name);
  }
  closedir(listing);
  return names;
}

bool PosixHostFiles::CopyFile(const std::string& from, const std::string& to,
                              std::string* error, HostFileFacts* copied) {
  // The copy gets mode 0600 and keeps the source's times.
  return CopyToNew(from, to, 0600, true, error, copied);
}

namespace {

// Moves `file` to `dir`/`name`, or, when that is taken and `tries` allows,
// to `name`.1, `name`.2 ...; never replaces a file.
bool MoveFile(const std::string& file, const std::string& dir, const std::string& name,
              int tries, std::string* moved_to, std::string* error) {
  // The cross-file-system copy, made once and reused for every target name tried.
  std::string temporary;
  for (int n = 0; n < tries; ++n) {
    std::string target = dir + "/" + name;
    // Name "a.txt" with n = 2 gives "a.txt.2".
    if (n > 0) target += "." + std::to_string(n);
    // link() never replaces a name, unlike rename(); on one file system it
    // is the move's first half.
    if (link(file.c_str(), target.c_str()) == 0) {
      // The new link is undone so the file is not left under both names.
      if (unlink(file.c_str()) != 0) {
        *error = Failure("cannot remove", file);
        unlink(target.c_str());
        return false;
      }
      *moved_to = target;
      return true;
    }
    if (errno == EEXIST) continue;
    // Only EXDEV or EPERM lead to copying; any other error ends the move.
    if (errno != EXDEV && errno != EPERM) {
      *error = Failure("cannot move " + file + " to", target);
      return false;
    }
    // Another file system (or one without hard links): a whole copy under
    // a temporary name first, then linked to the final name.
    if (temporary.empty()) {
      struct stat st {};
      if (lstat(file.c_str(), &st) != 0) {
        *error = Failure("cannot look at", file);
        return false;
      }
      // The copy takes the source's permission bits.
      if (!CopyToTemporary(file, dir, st.st_mode & 07777, true, &temporary, error)) {
        temporary.clear();
        return false;
      }
    }
    // The final name appears only once the copy is complete.
    if (link(temporary.c_str(), target.c_str()) == 0) {
      unlink(temporary.c_str());
      if (unlink(file.c_str()) != 0) {
        *error = Failure("copied to " + target + " but cannot remove", file);
        return false;
      }
      *moved_to = target;
      return true;
    }
    // Target taken: the next name is tried with the same temporary copy.
    if (errno == EEXIST) continue;
    // No hard links at all there: a rename without replacing.
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) == 0) {
      if (unlink(file.c_str()) != 0) {
        *error = Failure("copied to " + target + " but cannot remove", file);
        return false;
      }
      *moved_to = target;
      return true;
    }
    if (errno == EEXIST) continue;
    *error = Failure("cannot move " + file + " to", target);
    unlink(temporary.c_str());
    return false;
  }
  // Every name was taken; with one try the message names the exact target.
  if (!temporary.empty()) unlink(temporary.c_str());
  *error = tries == 1 ? dir + "/" + name + " exists already"
                      : "no free name for " + name + " in " + dir;
  return false;
}

}  // namespace

bool PosixHostFiles::MoveInto(const std::string& file, const std::string& dir,
                              std::string* moved_to, std::string* error) {
  // Keeps the file's own name, with up to 999 numbered alternatives.
  return MoveFile(file, dir, BaseName(file), 1000, moved_to, error);
}

bool PosixHostFiles::MoveIntoAs(const std::string& file, const std::string& dir,
                                const std::string& name, std::string* moved_to,
                                std::string* error) {
  return MoveFile(file, dir, name, 1000, moved_to, error);
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".zelmcheck-";
constexpr std::string_view kAsidePrefix = ".zelmcheck-held-";

// The process id at the start of `text` followed by `end`; 0 when none.
pid_t LeadingProcess(std::string_view text, char end) {
  // "123-x" with end '-' gives 123; no digits, no end character or more than 9 digits give 0, so
  // the number always fits a pid_t.
  const size_t digits = text.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos || digits > 9 ||
      text[digits] != end)
    return 0;
  return static_cast<pid_t>(std::stol(std::string(text.substr(0, digits))));
}

// A process id that names no running process: the run that used it ended.
bool Gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

bool PosixHostFiles::SetAside(const std::string& file, std::string* aside,
                              std::string* error) {
  // PID 42 and "/u/a.zip" give "/u/.zelmcheck-held-42-a.zip", in the same directory.
  const std::string prefix = std::string(kAsidePrefix) + std::to_string(getpid()) + "-";
  std::string name = prefix + BaseName(file);
  // A name near the host's longest loses its end; it is only kept to be
  // given back.
  if (name.size() > NAME_MAX) name.resize(NAME_MAX);
  *aside = DirName(file) + "/" + name;
  // An existing name of that spelling fails the call instead of being replaced.
  if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside->c_str(), RENAME_NOREPLACE) == 0)
    return true;
  *error = Failure("cannot set aside", file);
  return false;
}

std::vector<SetAsideFile> PosixHostFiles::CleanStaleTemporaries(const std::string& dir) {
  std::vector<SetAsideFile> aside;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return aside;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kTemporaryPrefix)) continue;
    // The held prefix starts with the temporary prefix, so it must be checked first; held files of
    // ended runs are handed back, never removed.
    if (name.starts_with(kAsidePrefix)) {
      const std::string_view rest = name.substr(kAsidePrefix.size());
      const pid_t pid = LeadingProcess(rest, '-');
      // What follows the process id and its '-' is the name the file had before.
      const std::string_view original = rest.substr(rest.find('-') + 1);
      if (Gone(pid) && !original.empty())
        aside.push_back({dir + "/" + std::string(name), std::string(original)});
      continue;
    }
    const std::string_view rest = name.substr(kTemporaryPrefix.size());
    const pid_t pid = LeadingProcess(rest, '-');
    // The part after the process id must be all digits, as CopyToTemporary writes it.
    const std::string_view number = rest.substr(rest.find('-') + 1);
    if (Gone(pid) && !number.empty() &&
        number.find_first_not_of("0123456789") == std::string_view::npos)
      stale.emplace_back(name);
  }
  closedir(listing);
  // Removed only after the listing is closed, so the directory is not changed while it is read.
  for (const std::string& name : stale) {
    struct stat st {};
    // Only plain files: a link or a directory of that name is no copy of ours.
    const std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  return aside;
}

bool PosixHostFiles::MoveTo(const std::string& file, const std::string& target,
                            std::string* error) {
  std::string moved_to;
  // One try: the exact target or nothing.
  return MoveFile(file, DirName(target), BaseName(target), 1, &moved_to, error);
}

bool PosixHostFiles::Replace(const std::string& target, const std::string& source,
                             std::string* error) {
  struct stat st {};
  // Only an existing plain file is replaced, and its permission bits pass to the new content.
  if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a plain file: " + target;
    return false;
  }
  std::string temporary;
  // keep_time is false: the replacement carries the time it was written.
  if (!CopyToTemporary(source, DirName(target), st.st_mode & 07777, false, &temporary,
                       error)) {
    return false;
  }
  // rename swaps the name in one step, so readers see either the old or the new content, never a
  // part.
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    *error = Failure("cannot replace", target);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace zelm
