#include "platform/posix_dos_filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/posix_dos_host.h"
#include "platform/posix_dos_purge.h"

namespace zelm {
namespace {

constexpr char kEndOfFileMark = 0x1A;
constexpr size_t kReadBufferSize = 16 * 1024;

std::string JoinHost(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

// The host directory the process stands in, as last entered through this
// class: one for the process, whichever object entered it. Emptied when it
// is found removed, since nothing can be reached from it then.
std::string& EnteredHost() {
  static std::string entered;
  return entered;
}

}  // namespace

// Directory listings kept for case-insensitive matching: a program look-up
// along PATH would otherwise read every PATH directory in full, once for
// each of the three forms, at every start.
class PosixDosFileSystem::ListingCache {
 public:
  // The host name in `directory` that the DOS name `name` stands for: the
  // exact spelling when it exists, else the first case-insensitive match in
  // byte order (so the choice does not depend on the file system's listing
  // order). The host calls reach the directory by `access` ("." for the
  // directory the process stands in); `directory` names it for the kept
  // listings. Counts its host look-ups in `lookups`. When the exact spelling
  // exists, `st` holds what lstat said of it and `stated` is set.
  std::string MatchHostName(const std::string& directory, const std::string& access,
                            const std::string& name, bool* found, uint64_t* lookups,
                            struct stat* st, bool* stated) {
    *found = true;
    ++*lookups;
    *stated =
        lstat(access == "." ? name.c_str() : JoinHost(access, name).c_str(), st) == 0;
    if (*stated) return name;
    std::optional<std::string> match =
        Match(directory.empty() ? "/" : directory, access.empty() ? "/" : access, name,
              lookups);
    if (match) return *match;
    *found = false;
    return name;  // kept as given, so that it can be created
  }

 private:
  // Enough for a sysop's PATH and the directories a run creates files in.
  static constexpr size_t kMaxListings = 64;

  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    std::map<std::string, std::string> names;  // upper-cased -> smallest spelling
  };

  static bool Same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }

  static bool Unchanged(const Listing& listing, const struct stat& st) {
    return listing.device == st.st_dev && listing.inode == st.st_ino &&
           Same(listing.modified, st.st_mtim) && Same(listing.changed, st.st_ctim);
  }

  // A kept listing is used only while the directory's identity and time
  // stamps are those it had when it was read, so the answer is always the
  // one a fresh listing gives.
  std::optional<std::string> Match(const std::string& host_directory,
                                   const std::string& access, const std::string& name,
                                   uint64_t* lookups) {
    struct stat st {};
    ++*lookups;
    const bool known = stat(access.c_str(), &st) == 0;
    auto kept = listings_.find(host_directory);
    if (known && kept != listings_.end() && Unchanged(kept->second, st)) {
      auto match = kept->second.names.find(AsciiUpperCase(name));
      if (match == kept->second.names.end()) return std::nullopt;
      return match->second;
    }
    if (kept != listings_.end()) listings_.erase(kept);
    // Time stamps come from a coarse clock, and some file systems keep them
    // in whole seconds or two: a directory changed less than two seconds ago
    // could change again without a new stamp, so its listing is not kept
    // (nor built: such are the directories the tester itself writes to).
    // Only the modification time tells of new names.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const bool keep = known && st.st_mtim.tv_sec + 2 < now.tv_sec;
    ++*lookups;
    DIR* directory = opendir(access.c_str());
    if (directory == nullptr) return std::nullopt;
    Listing listing;
    std::string best;
    while (dirent* entry = readdir(directory)) {
      std::string_view spelling = entry->d_name;
      if (keep) {
        auto [slot, added] =
            listing.names.try_emplace(AsciiUpperCase(spelling), spelling);
        if (!added && spelling < slot->second) slot->second = spelling;
      } else if (EqualsIgnoringAsciiCase(spelling, name) &&
                 (best.empty() || spelling < best)) {
        best = spelling;
      }
    }
    closedir(directory);
    if (!keep) {
      if (best.empty()) return std::nullopt;
      return best;
    }
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
    if (listings_.size() >= kMaxListings) listings_.clear();
    const Listing& stored = listings_[host_directory] = std::move(listing);
    auto match = stored.names.find(AsciiUpperCase(name));
    if (match == stored.names.end()) return std::nullopt;
    return match->second;
  }

  std::map<std::string, Listing> listings_;
};

namespace {

bool IsHostDirectory(const std::string& host_path, uint64_t* lookups) {
  struct stat st {};
  ++*lookups;
  return stat(host_path.empty() ? "/" : host_path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

}  // namespace

struct PosixDosFileSystem::OpenFile {
  int fd = -1;
  bool writable = false;
  std::vector<char> buffer;
  size_t position = 0;  // next unread byte in buffer
  size_t length = 0;    // bytes held in buffer
  bool at_end = false;  // the end of file was met by ReadLine

  // 1 a byte, 0 end of file, -1 a read error (errno set).
  int NextByte(char* byte) {
    if (position == length) {
      if (buffer.empty()) buffer.resize(kReadBufferSize);
      ssize_t got;
      do {
        got = read(fd, buffer.data(), buffer.size());
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return got == 0 ? 0 : -1;
      position = 0;
      length = static_cast<size_t>(got);
    }
    *byte = buffer[position++];
    return 1;
  }

  // Gives back what was read ahead, so a write lands where the reader stands.
  bool DropReadAhead() {
    if (position == length) return true;
    off_t back = static_cast<off_t>(length - position);
    position = length = 0;
    return lseek(fd, -back, SEEK_CUR) >= 0;
  }
};

PosixDosFileSystem::PosixDosFileSystem(DriveTable drives)
    : drives_(std::move(drives)),
      current_dirs_(kDriveTableSize),
      current_hosts_(kDriveTableSize),
      listings_(std::make_unique<ListingCache>()) {
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    current_hosts_[static_cast<size_t>(drive)] = HostPathOf(drive, {});
  }
}

PosixDosFileSystem::~PosixDosFileSystem() {
  for (auto& [handle, file] : files_) close(file->fd);
}

std::unique_ptr<PosixDosFileSystem> PosixDosFileSystem::Start(DriveTable drives,
                                                              std::string* error) {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) {
    *error = "Cannot read the working directory.";
    return nullptr;
  }
  std::string working_directory = cwd;
  free(cwd);
  // getcwd names the physical directory, so drive roots that lead through
  // links are compared in their physical form as well.
  DriveTable physical = drives;
  for (int drive = 1; drive <= kDriveCount; ++drive) {
    std::optional<std::string> root = drives.Root(drive);
    if (!root) continue;
    if (char* real = realpath(root->empty() ? "/" : root->c_str(), nullptr)) {
      physical.Map(drive, real);
      free(real);
    }
  }
  std::optional<DriveTable::Location> location = physical.Locate(working_directory);
  if (!location) {
    *error = "The working directory " + working_directory +
             " lies on no drive; map a drive that holds it with "
             "ZELM_DRIVE_<letter>=<directory>.";
    return nullptr;
  }
  std::unique_ptr<PosixDosFileSystem> fs(new PosixDosFileSystem(std::move(drives)));
  fs->current_drive_ = location->drive;
  std::string host = fs->HostPathOf(location->drive, location->components);
  EnteredHost() = host;  // the working directory, by its drive's path
  fs->SetCurrentDirectory(location->drive, std::move(location->components),
                          std::move(host));
  return fs;
}

std::string PosixDosFileSystem::HostPathOf(
    int drive, const std::vector<std::string>& components) const {
  std::string path = drives_.Root(drive).value_or("");
  for (const std::string& component : components) {
    path += '/';
    path += component;
  }
  return path.empty() ? "/" : path;
}

std::string PosixDosFileSystem::CurrentHostPrefix(int drive, size_t kept) const {
  const std::vector<std::string>& current = current_dirs_[static_cast<size_t>(drive)];
  const std::string& host = current_hosts_[static_cast<size_t>(drive)];
  if (kept == current.size()) return host;
  size_t length = drives_.Root(drive).value_or("").size();
  for (size_t i = 0; i < kept; ++i) length += 1 + current[i].size();
  return host.substr(0, length);
}

void PosixDosFileSystem::SetCurrentDirectory(int drive,
                                             std::vector<std::string> components,
                                             std::string host_path) {
  current_dirs_[static_cast<size_t>(drive)] = std::move(components);
  current_hosts_[static_cast<size_t>(drive)] = std::move(host_path);
}

PosixDosFileSystem::Resolved PosixDosFileSystem::Resolve(
    std::string_view dos_path) const {
  Resolved resolved;
  // The host would cut the path at a NUL and name another file.
  if (dos_path.find('\0') != std::string_view::npos) {
    resolved.error = kDosPathNotFound;
    return resolved;
  }
  DosPath path = ParseDosPath(dos_path);
  resolved.drive = path.drive != 0 ? path.drive : current_drive_;
  if (!drives_.IsMapped(resolved.drive)) {
    resolved.error = kDosInvalidDrive;
    return resolved;
  }
  const std::vector<std::string>& current =
      current_dirs_[static_cast<size_t>(resolved.drive)];
  PathBelowCurrent target = ResolveBelowCurrent(current, path);
  // What lies below the directory the process stands in is reached from
  // there, by relative paths: a file of the work tree then costs the kernel
  // one component to find, not the whole path from the root.
  if (resolved.drive == current_drive_ && target.kept == current.size() &&
      !EnteredHost().empty() &&
      current_hosts_[static_cast<size_t>(resolved.drive)] == EnteredHost() &&
      ResolveInEnteredDirectory(target.rest, &resolved)) {
    return resolved;
  }
  // The current directory's components are host spellings that were found
  // when it was entered. While they still lead to a directory, matching them
  // again from the root would choose the very same names (the exact spelling
  // wins), so the match starts below them: a look-up costs in the part of the
  // path beyond the current directory, not in its depth. When they no longer
  // do (the directory has gone), everything is matched from the root.
  std::string host;
  bool directory_exists = false;
  if (target.kept > 0) {
    host = CurrentHostPrefix(resolved.drive, target.kept);
    directory_exists = IsHostDirectory(host, &resolution_lookups_);
    if (!directory_exists) {
      target.rest.insert(target.rest.begin(), current.begin(),
                         current.begin() + static_cast<std::ptrdiff_t>(target.kept));
      target.kept = 0;
    }
  }
  if (target.kept == 0) {
    host = *drives_.Root(resolved.drive);
    directory_exists = IsHostDirectory(host, &resolution_lookups_);
  }
  resolved.kept = target.kept;
  resolved.last_stated = false;
  MatchBelow(target.rest, std::move(host), "", directory_exists, &resolved);
  return resolved;
}

int PosixDosFileSystem::Resolved::StatFollowingLinks(struct stat* st) const {
  if (last_stated && !S_ISLNK(last.st_mode)) {
    *st = last;
    return 0;
  }
  return stat(access_path.c_str(), st);
}

bool PosixDosFileSystem::EnteredDirectoryExists(struct stat* st) const {
  // A removed directory can still be stood in, but holds nothing and has
  // no links left.
  ++resolution_lookups_;
  if (stat(".", st) == 0 && S_ISDIR(st->st_mode) && st->st_nlink > 0) return true;
  EnteredHost().clear();
  return false;
}

bool PosixDosFileSystem::ResolveInEnteredDirectory(const std::vector<std::string>& rest,
                                                   Resolved* resolved) const {
  const std::vector<std::string>& current =
      current_dirs_[static_cast<size_t>(resolved->drive)];
  std::string host = current.empty()
                         ? *drives_.Root(resolved->drive)
                         : current_hosts_[static_cast<size_t>(resolved->drive)];
  // The directory stood in exists unless it has been removed; that is
  // asked only when a name is missing from it (a removed directory holds
  // none), so a name found costs one look-up.
  if (rest.empty()) {
    if (!EnteredDirectoryExists(&resolved->last)) return false;
    resolved->last_stated = true;
  }
  resolved->kept = current.size();
  return MatchBelow(rest, std::move(host), ".", true, resolved);
}

bool PosixDosFileSystem::MatchBelow(const std::vector<std::string>& rest,
                                    std::string host, std::string access,
                                    bool directory_exists, Resolved* resolved) const {
  const bool stood_in = access == ".";
  if (!stood_in) access = host;
  resolved->below.clear();
  for (size_t i = 0; i < rest.size(); ++i) {
    bool found = false;
    bool stated = false;
    std::string name =
        directory_exists
            ? listings_->MatchHostName(host, access, rest[i], &found,
                                       &resolution_lookups_, &resolved->last, &stated)
            : rest[i];
    struct stat entered {};
    if (stood_in && i == 0 && !found && !EnteredDirectoryExists(&entered)) return false;
    host += '/';
    host += name;
    access = access == "." ? name : JoinHost(access, name);
    resolved->below.push_back(std::move(name));
    // Configured paths may lead through links, so directories on the way are
    // judged after following them.
    // Only the last component's lstat is handed on; it says what lies there
    // now, as a second lstat by the caller would.
    resolved->last_stated = stated && i + 1 == rest.size();
    if (i + 1 < rest.size()) {
      directory_exists = found && IsHostDirectory(access, &resolution_lookups_);
    }
  }
  resolved->parent_exists = directory_exists;
  resolved->host_path = host.empty() ? "/" : host;
  resolved->access_path = access.empty() ? "/" : std::move(access);
  return true;
}

DosError PosixDosFileSystem::EnterHostDirectory(int drive) {
  const std::string& host = current_hosts_[static_cast<size_t>(drive)];
  if (chdir(host.c_str()) != 0) return DosErrorFromErrno(errno, false);
  EnteredHost() = host;
  return kDosOk;
}

std::string PosixDosFileSystem::AccessPathIn(const std::string& directory,
                                             const std::string& name) const {
  if (!EnteredHost().empty() && directory == EnteredHost()) return name;
  return JoinHost(directory == "/" ? "" : directory, name);
}

DosError PosixDosFileSystem::SelectDrive(int drive) {
  if (!drives_.IsMapped(drive)) return kDosInvalidDrive;
  current_drive_ = drive;
  if (EnterHostDirectory(drive) == kDosOk) return kDosOk;
  // The drive's directory has gone since it was entered: DOS would still
  // select the drive, so fall back to its root.
  SetCurrentDirectory(drive, {}, HostPathOf(drive, {}));
  // Even a vanished root leaves the drive selected: paths are then resolved
  // in full rather than against the process's directory.
  IgnoreDosError(EnterHostDirectory(drive));
  return kDosOk;
}

DosError PosixDosFileSystem::GetCurrentDirectory(int drive,
                                                 std::string* directory) const {
  if (drive == 0) drive = current_drive_;
  if (!drives_.IsMapped(drive)) return kDosInvalidDrive;
  *directory = DosDirectoryText(current_dirs_[static_cast<size_t>(drive)]);
  return kDosOk;
}

DosError PosixDosFileSystem::ChangeDirectory(std::string_view path) {
  Resolved target = Resolve(path);
  if (target.error != kDosOk) return target.error;
  struct stat st {};
  if (target.StatFollowingLinks(&st) != 0) {
    return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno, false);
  }
  if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  if (chdir(target.access_path.c_str()) != 0) {
    return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno, false);
  }
  current_drive_ = target.drive;
  const std::vector<std::string>& current =
      current_dirs_[static_cast<size_t>(target.drive)];
  std::vector<std::string> components(
      current.begin(), current.begin() + static_cast<std::ptrdiff_t>(target.kept));
  components.insert(components.end(), std::make_move_iterator(target.below.begin()),
                    std::make_move_iterator(target.below.end()));
  EnteredHost() = target.host_path;
  SetCurrentDirectory(target.drive, std::move(components), std::move(target.host_path));
  return kDosOk;
}

DosError PosixDosFileSystem::MakeDirectory(std::string_view path) {
  Resolved target = Resolve(path);
  if (target.error != kDosOk) return target.error;
  if (mkdir(target.access_path.c_str(), 0777) == 0) return kDosOk;
  return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
}

DosError PosixDosFileSystem::RemoveDirectory(std::string_view path) {
  Resolved target = Resolve(path);
  if (target.error != kDosOk) return target.error;
  if (target.AtRoot()) return kDosAccessDenied;  // never a drive's root
  if (rmdir(target.access_path.c_str()) == 0) return kDosOk;
  return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
}

DosError PosixDosFileSystem::GetAttributes(std::string_view path, uint16_t* attributes) {
  Resolved target = Resolve(path);
  if (target.error != kDosOk) return target.error;
  struct stat st = target.last;
  if (!target.last_stated && lstat(target.access_path.c_str(), &st) != 0) {
    return DosErrorFromErrno(errno, target.parent_exists);
  }
  *attributes = HostDosAttributes(target.access_path, st, false);
  return kDosOk;
}

PosixDosFileSystem::OpenFile* PosixDosFileSystem::Find(FileHandle handle) {
  auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second.get();
}

DosError PosixDosFileSystem::OpenChecked(const Resolved& target, int flags,
                                         bool for_writing, FileHandle* handle) {
  *handle = kInvalidHandle;
  if (target.error != kDosOk) return target.error;
  // Checked before the open, so a FIFO or a device is never opened at all.
  struct stat st {};
  bool exists = stat(target.access_path.c_str(), &st) == 0;
  if (!exists && (errno != ENOENT || (flags & O_CREAT) == 0)) {
    return DosErrorFromErrno(errno, target.parent_exists);
  }
  if (exists) {
    if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
    // DOS refuses to write a read-only file, whoever asks; root included.
    if (for_writing &&
        (HostDosAttributes(target.access_path, st, true) & kAttrReadOnly) != 0) {
      return kDosAccessDenied;
    }
  }
  int fd =
      open(target.access_path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno == ENOENT ? DosErrorFromErrno(errno, false)
                           : DosErrorFromErrno(errno, target.parent_exists);
  }
  // The object may have changed between the check and the open.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  auto file = std::make_unique<OpenFile>();
  file->fd = fd;
  file->writable = (flags & O_ACCMODE) != O_RDONLY;
  files_[fd] = std::move(file);
  *handle = fd;
  return kDosOk;
}

DosError PosixDosFileSystem::Open(std::string_view path, OpenMode mode,
                                  FileHandle* handle) {
  bool for_writing = mode == OpenMode::kReadWrite;
  return OpenChecked(Resolve(path), for_writing ? O_RDWR : O_RDONLY, for_writing, handle);
}

DosError PosixDosFileSystem::OpenHostFile(std::string_view host_path,
                                          FileHandle* handle) {
  *handle = kInvalidHandle;
  if (host_path.empty() || host_path.back() == '/' ||
      host_path.find('\0') != std::string_view::npos) {
    return kDosFileNotFound;
  }
  std::string path(host_path);
  if (path.front() != '/') {
    // Taken from the directory the program stands in, as any relative name.
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return DosErrorFromErrno(errno, false);
    path = JoinHost(std::string(here) == "/" ? "" : here, path);
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  Resolved target;
  bool found = false;
  target.last_stated = false;
  const std::string spelling =
      listings_->MatchHostName(directory, directory, name, &found, &resolution_lookups_,
                               &target.last, &target.last_stated);
  target.host_path = target.access_path =
      JoinHost(directory == "/" ? "" : directory, spelling);
  target.parent_exists = IsHostDirectory(directory, &resolution_lookups_);
  return OpenChecked(target, O_RDONLY, false, handle);
}

DosError PosixDosFileSystem::Create(std::string_view path, FileHandle* handle) {
  return OpenChecked(Resolve(path), O_RDWR | O_CREAT | O_TRUNC, true, handle);
}

DosError PosixDosFileSystem::OpenForAppend(std::string_view path, FileHandle* handle) {
  DosError error = OpenChecked(Resolve(path), O_RDWR, true, handle);
  if (error != kDosOk) return error;
  if (lseek(*handle, 0, SEEK_END) < 0) {
    error = DosErrorFromErrno(errno);
    IgnoreDosError(Close(*handle));  // the seek error is the one to report
    *handle = kInvalidHandle;
  }
  return error;
}

DosError PosixDosFileSystem::ReadLine(FileHandle handle, size_t max_chars,
                                      std::string* line) {
  line->clear();
  OpenFile* file = Find(handle);
  if (file == nullptr) return kDosInvalidHandle;
  if (file->at_end) return kDosOk;
  char byte = 0;
  for (;;) {
    int got = file->NextByte(&byte);
    if (got < 0) return DosErrorFromErrno(errno);
    if (got == 0) {
      file->at_end = true;
      return kDosOk;
    }
    if (byte == '\r') continue;
    if (byte == '\n' || byte == kEndOfFileMark) return kDosOk;
    // A full field ends the value; the rest of its line is dropped, so the
    // next read starts at the next line.
    if (line->size() < max_chars) line->push_back(byte);
  }
}

DosError PosixDosFileSystem::Write(FileHandle handle, std::string_view bytes) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return kDosInvalidHandle;
  if (!file->writable) return kDosAccessDenied;  // opened for reading only
  if (!file->DropReadAhead()) return DosErrorFromErrno(errno);
  while (!bytes.empty()) {
    ssize_t written = write(file->fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (written == 0) return kDosWriteFault;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return kDosOk;
}

DosError PosixDosFileSystem::Close(FileHandle handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return kDosInvalidHandle;
  int fd = it->second->fd;
  files_.erase(it);
  // The descriptor is gone whatever close says; a failure means lost data.
  if (close(fd) != 0 && errno != EINTR) return kDosWriteFault;
  return kDosOk;
}

DosError PosixDosFileSystem::GetFileDateTime(FileHandle handle, uint16_t* date,
                                             uint16_t* time) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return kDosInvalidHandle;
  struct stat st {};
  if (fstat(file->fd, &st) != 0) return DosErrorFromErrno(errno);
  PackHostTime(st.st_mtime, date, time);
  return kDosOk;
}

DosError PosixDosFileSystem::Erase(std::string_view path) {
  Resolved target = Resolve(path);
  if (target.error != kDosOk) return target.error;
  struct stat st = target.last;
  if (!target.last_stated && lstat(target.access_path.c_str(), &st) != 0) {
    return DosErrorFromErrno(errno, target.parent_exists);
  }
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if ((HostDosAttributes(target.access_path, st, false) & kAttrReadOnly) != 0) {
    return kDosAccessDenied;
  }
  if (unlink(target.access_path.c_str()) == 0) return kDosOk;
  return DosErrorFromErrno(errno, target.parent_exists);
}

DosError PosixDosFileSystem::Rename(std::string_view from, std::string_view to) {
  Resolved source = Resolve(from);
  if (source.error != kDosOk) return source.error;
  Resolved destination = Resolve(to);
  if (destination.error != kDosOk) return destination.error;
  struct stat st {};
  if (lstat(source.access_path.c_str(), &st) != 0) {
    return DosErrorFromErrno(errno, source.parent_exists);
  }
  // Only a plain file may be replaced, and, as with an erase, not a read-only one.
  if (lstat(destination.access_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) ||
        (HostDosAttributes(destination.access_path, st, false) & kAttrReadOnly) != 0) {
      return kDosAccessDenied;
    }
  }
  if (rename(source.access_path.c_str(), destination.access_path.c_str()) == 0)
    return kDosOk;
  return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno);
}

DosError PosixDosFileSystem::MakeHardLink(std::string_view existing,
                                          std::string_view new_name) {
  Resolved source = Resolve(existing);
  if (source.error != kDosOk) return source.error;
  Resolved destination = Resolve(new_name);
  if (destination.error != kDosOk) return destination.error;
  struct stat st {};
  if (lstat(source.access_path.c_str(), &st) != 0) {
    return DosErrorFromErrno(errno, source.parent_exists);
  }
  if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
  if (link(source.access_path.c_str(), destination.access_path.c_str()) == 0)
    return kDosOk;
  if (errno == EEXIST) return kDosFileExists;
  return DosErrorFromErrno(errno, destination.parent_exists);
}

namespace {

constexpr std::string_view kCopyPrefix = ".zelmor-copy-";

// Removes the temporary copies in `directory` whose run has ended (its
// process id names no process any more): what a killed run left half made.
void RemoveStaleCopies(const std::string& directory) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kCopyPrefix)) continue;
    const std::string_view rest = name.substr(kCopyPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 ||
        rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
    if (kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(name);
  }
  closedir(listing);
  for (const std::string& name : stale) {
    struct stat st {};
    const std::string path = directory + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
}

// A new temporary file in `directory`, open for writing; -1 with errno set.
int CreateCopyTemporary(const std::string& directory, mode_t mode, std::string* path) {
  for (int n = 0; n < 1000; ++n) {
    *path = directory + "/" + std::string(kCopyPrefix) + std::to_string(getpid()) + "-" +
            std::to_string(n);
    const int fd =
        open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Gives the whole copy `temporary` its name `target`, never replacing a
// file: a hard link, or where the file system has none, a rename that does
// not replace.
DosError NameTheCopy(const std::string& temporary, const std::string& target) {
  if (link(temporary.c_str(), target.c_str()) == 0) return kDosOk;
  if (errno == EEXIST) return kDosFileExists;
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                RENAME_NOREPLACE) == 0)
    return kDosOk;
  return errno == EEXIST ? kDosFileExists : DosErrorFromErrno(errno);
}

}  // namespace

void PosixDosFileSystem::RemoveKilledCopies(std::string_view directory) {
  const Resolved target = Resolve(directory);
  if (target.error == kDosOk) RemoveStaleCopies(target.access_path);
}

DosError PosixDosFileSystem::CopyToNewFile(std::string_view existing,
                                           std::string_view new_name) {
  Resolved source = Resolve(existing);
  if (source.error != kDosOk) return source.error;
  Resolved destination = Resolve(new_name);
  if (destination.error != kDosOk) return destination.error;
  // O_NOFOLLOW and the check after the open: only a plain file is read,
  // never a FIFO or what a link points to.
  const int in = open(source.access_path.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return DosErrorFromErrno(errno, source.parent_exists);
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return kDosAccessDenied;
  }
  // The bytes go under a temporary name and take the new name only when
  // whole: a run killed while it copies leaves no truncated file under a
  // name that counts, only a temporary one, which a later copy into the same
  // directory removes.
  const std::string& final_path = destination.access_path;
  struct stat taken {};
  // A name in use is told at once, not after a whole copy (the link below
  // would refuse it all the same).
  if (lstat(final_path.c_str(), &taken) == 0) {
    close(in);
    return kDosFileExists;
  }
  const size_t slash = final_path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : final_path.substr(0, slash);
  RemoveStaleCopies(directory);
  std::string temporary;
  const int out = CreateCopyTemporary(directory, st.st_mode & 0777, &temporary);
  if (out < 0) {
    const int error = errno;
    close(in);
    return DosErrorFromErrno(error, destination.parent_exists);
  }
  DosError result = kDosOk;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      result = DosErrorFromErrno(errno);
      break;
    }
    for (ssize_t done = 0; done < got && result == kDosOk;) {
      const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        result = put < 0 ? DosErrorFromErrno(errno) : kDosWriteFault;
      } else {
        done += put;
      }
    }
    if (result != kDosOk) break;
  }
  close(in);
  if (result == kDosOk && fsync(out) != 0) result = DosErrorFromErrno(errno);
  if (close(out) != 0 && result == kDosOk) result = DosErrorFromErrno(errno);
  if (result == kDosOk) result = NameTheCopy(temporary, final_path);
  unlink(temporary.c_str());
  return result;
}

DosError PosixDosFileSystem::IsSymbolicLink(std::string_view path, bool* link) {
  *link = false;
  Resolved target = Resolve(path);
  if (target.error != kDosOk) return target.error;
  struct stat st = target.last;
  if (!target.last_stated && lstat(target.access_path.c_str(), &st) != 0) {
    return DosErrorFromErrno(errno, target.parent_exists);
  }
  *link = S_ISLNK(st.st_mode);
  return kDosOk;
}

DosError PosixDosFileSystem::FreeSpace(int drive, uint64_t* bytes) {
  if (drive == 0) drive = current_drive_;
  if (!drives_.IsMapped(drive)) return kDosInvalidDrive;
  struct statvfs info {};
  if (statvfs(HostPathOf(drive, {}).c_str(), &info) != 0) return DosErrorFromErrno(errno);
  *bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
  return kDosOk;
}

std::optional<std::string> PosixDosFileSystem::HostPath(std::string_view dos_path) const {
  Resolved target = Resolve(dos_path);
  if (target.error != kDosOk) return std::nullopt;
  return target.host_path;
}

DosError PosixDosFileSystem::PurgeDirectoryContents(std::string_view dos_path) {
  Resolved target = Resolve(dos_path);
  if (target.error != kDosOk) return target.error;
  return PurgeHostDirectoryContents(target.access_path);
}

}  // namespace zelm
