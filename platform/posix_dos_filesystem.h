// The DOS file and directory services on a Linux host: drive letters mapped
// to host directories, a current directory per drive, case-insensitive names,
// DOS attributes from the host's facts and user.DOSATTRIB.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_filesystem.h"
#include "platform/drive_table.h"

namespace zelm {

class PosixDosFileSystem : public DosFileSystem {
 public:
  // The current drive is the mapped drive holding the host working directory;
  // nullptr (and `error` filled) when no mapped drive holds it.
  static std::unique_ptr<PosixDosFileSystem> Start(DriveTable drives, std::string* error);
  ~PosixDosFileSystem() override;

  PosixDosFileSystem(const PosixDosFileSystem&) = delete;
  PosixDosFileSystem& operator=(const PosixDosFileSystem&) = delete;

  int CurrentDrive() const override { return current_drive_; }
  DosError SelectDrive(int drive) override;
  DosError GetCurrentDirectory(int drive, std::string* directory) const override;
  DosError ChangeDirectory(std::string_view path) override;
  DosError MakeDirectory(std::string_view path) override;
  DosError RemoveDirectory(std::string_view path) override;

  DosError FindFirst(std::string_view pattern, uint8_t mask, SearchEntry* entry) override;
  DosError FindNext(SearchEntry* entry) override;
  DosError GetAttributes(std::string_view path, uint16_t* attributes) override;
  DosError HasUnsearchableDirectories(std::string_view dos_dir, bool* found) override;
  DosError HoldsFiles(std::string_view dos_dir, bool* found) override;
  DosError IsSymbolicLink(std::string_view path, bool* link) override;

  DosError Open(std::string_view path, OpenMode mode, FileHandle* handle) override;
  DosError Create(std::string_view path, FileHandle* handle) override;
  DosError OpenForAppend(std::string_view path, FileHandle* handle) override;
  DosError ReadLine(FileHandle handle, size_t max_chars, std::string* line) override;
  DosError Write(FileHandle handle, std::string_view bytes) override;
  DosError Close(FileHandle handle) override;
  DosError GetFileDateTime(FileHandle handle, uint16_t* date, uint16_t* time) override;
  DosError Erase(std::string_view path) override;
  DosError Rename(std::string_view from, std::string_view to) override;
  DosError MakeHardLink(std::string_view existing, std::string_view new_name) override;
  DosError CopyToNewFile(std::string_view existing, std::string_view new_name) override;
  void RemoveKilledCopies(std::string_view directory) override;
  DosError FreeSpace(int drive, uint64_t* bytes) override;

  std::optional<std::string> HostPath(std::string_view dos_path) const override;
  DosError PurgeDirectoryContents(std::string_view dos_path) override;
  DosError OpenHostFile(std::string_view host_path, FileHandle* handle) override;

  const DriveTable& drives() const { return drives_; }
  // Host look-ups (stat, lstat, directory listings) made so far to take DOS
  // paths to the host: what path resolution costs, for tests and benchmarks.
  uint64_t resolution_lookups() const { return resolution_lookups_; }

 private:
  // A DOS path taken to the host.
  struct Resolved {
    DosError error = kDosOk;  // kDosInvalidDrive, else kDosOk
    int drive = 0;
    // The path from the drive's root: the first `kept` components of the
    // drive's current directory, then `below`, in host spelling where found.
    size_t kept = 0;
    std::vector<std::string> below;
    std::string host_path;
    // The path the host calls take: relative to the directory the process
    // stands in when the target lies below it (shorter for the kernel to
    // walk, and it stays in the tree entered), else `host_path`.
    std::string access_path;
    // Every directory on the way exists; tells "file not found" (2) from
    // "path not found" (3) when the last component is missing.
    bool parent_exists = true;
    // What lstat said of the last component, when its exact spelling exists.
    bool last_stated = false;
    struct stat last {};

    bool AtRoot() const { return kept == 0 && below.empty(); }
    // stat of the target (links followed): what Resolve saw when that is
    // the same, else asked now. 0, or -1 with errno set.
    int StatFollowingLinks(struct stat* st) const;
  };
  struct OpenFile;
  class ListingCache;

  explicit PosixDosFileSystem(DriveTable drives);
  Resolved Resolve(std::string_view dos_path) const;
  // Resolves `rest` below the directory the process stands in; false when
  // that directory has been removed, so that the path must be matched anew.
  bool ResolveInEnteredDirectory(const std::vector<std::string>& rest,
                                 Resolved* resolved) const;
  bool EnteredDirectoryExists(struct stat* st) const;
  // Matches `rest` name by name below the host directory `host` and fills
  // `resolved` from it. The host calls take `access` "." (the directory the
  // process stands in) or, given "", full host paths. False only when the
  // first name is missing from the directory stood in because that
  // directory has been removed.
  bool MatchBelow(const std::vector<std::string>& rest, std::string host,
                  std::string access, bool directory_exists, Resolved* resolved) const;
  std::string HostPathOf(int drive, const std::vector<std::string>& components) const;
  // The host path of the first `kept` components of the drive's current
  // directory, cut from the one kept for it.
  std::string CurrentHostPrefix(int drive, size_t kept) const;
  void SetCurrentDirectory(int drive, std::vector<std::string> components,
                           std::string host_path);
  DosError EnterHostDirectory(int drive);
  // The path by which a name in the host directory `directory` is reached:
  // the bare name when that is the directory the process stands in.
  std::string AccessPathIn(const std::string& directory, const std::string& name) const;
  DosError OpenChecked(const Resolved& target, int flags, bool for_writing,
                       FileHandle* handle);
  OpenFile* Find(FileHandle handle);

  DriveTable drives_;
  int current_drive_ = 0;
  // Indexed by drive: each drive's current directory, as components in host
  // spelling and as the host path they lead to.
  std::vector<std::vector<std::string>> current_dirs_;
  std::vector<std::string> current_hosts_;
  std::map<FileHandle, std::unique_ptr<OpenFile>> files_;
  mutable uint64_t resolution_lookups_ = 0;
  std::unique_ptr<ListingCache> listings_;  // mutated by const look-ups
};

}  // namespace zelm
