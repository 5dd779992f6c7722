// The DOS file and directory services the programs are written against.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace zelm {

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// One directory search, filled by FindFirst and continued by FindNext.
struct SearchEntry {
  struct State;
  std::shared_ptr<State> state;  // opaque search state
  uint8_t attribute = 0;
  uint16_t time = 0;  // DOS packed
  uint16_t date = 0;  // DOS packed
  uint64_t size = 0;
  std::string name;  // the host name, whole
};

using FileHandle = int;
inline constexpr FileHandle kInvalidHandle = -1;

enum class OpenMode { kRead, kReadWrite };

class DosFileSystem {
 public:
  virtual ~DosFileSystem() = default;

  // Drives are numbered 1 = A. Drive 0 in an argument means the current drive.
  virtual int CurrentDrive() const = 0;
  virtual DosError SelectDrive(int drive) = 0;
  // The drive-less current directory: "\" or "\BBS\UP".
  virtual DosError GetCurrentDirectory(int drive, std::string* directory) const = 0;
  // A leading "X:" also makes that drive current.
  virtual DosError ChangeDirectory(std::string_view path) = 0;
  virtual DosError MakeDirectory(std::string_view path) = 0;
  virtual DosError RemoveDirectory(std::string_view path) = 0;

  // Plain files always match; kAttrHidden, kAttrSystem, kAttrDirectory in
  // `mask` add those entries. kDosNoMoreFiles when nothing (more) matches.
  virtual DosError FindFirst(std::string_view pattern, uint8_t mask,
                             SearchEntry* entry) = 0;
  virtual DosError FindNext(SearchEntry* entry) = 0;
  virtual DosError GetAttributes(std::string_view path, uint16_t* attributes) = 0;
  // Whether the directory `dos_dir` holds a directory (a real one, links are
  // not followed) whose host name no DOS path can spell: searches never show
  // it, and nothing can enter it.
  virtual DosError HasUnsearchableDirectories(std::string_view dos_dir, bool* found) = 0;
  // Whether the directory `dos_dir` holds anything but directories: plain
  // files, links, FIFOs, names no DOS path can spell. What a scanner started
  // there would have to look at.
  virtual DosError HoldsFiles(std::string_view dos_dir, bool* found) = 0;
  // Whether `path` itself is a symbolic link (the link, not followed). DOS
  // has none, so the attributes and searches report a link as what it
  // points to.
  virtual DosError IsSymbolicLink(std::string_view path, bool* link) = 0;

  virtual DosError Open(std::string_view path, OpenMode mode, FileHandle* handle) = 0;
  // Creates the file, or truncates it when it exists.
  virtual DosError Create(std::string_view path, FileHandle* handle) = 0;
  virtual DosError OpenForAppend(std::string_view path, FileHandle* handle) = 0;
  // One text line: LF ends it (consumed), 1Ah ends it, CR is dropped, end of
  // file ends it (and every later read is empty). At most `max_chars` bytes
  // are kept; the rest of a longer line is dropped.
  virtual DosError ReadLine(FileHandle handle, size_t max_chars, std::string* line) = 0;
  virtual DosError Write(FileHandle handle, std::string_view bytes) = 0;
  virtual DosError Close(FileHandle handle) = 0;
  virtual DosError GetFileDateTime(FileHandle handle, uint16_t* date, uint16_t* time) = 0;
  virtual DosError Erase(std::string_view path) = 0;
  // Replaces an existing plain file `to` at once (host rename).
  virtual DosError Rename(std::string_view from, std::string_view to) = 0;
  // A second name `new_name` for the plain file `existing` (a host hard
  // link): both names are the same file. kDosFileExists when `new_name` is taken.
  virtual DosError MakeHardLink(std::string_view existing, std::string_view new_name) = 0;
  // A new file `new_name` holding the bytes of the plain file `existing`;
  // kDosFileExists when `new_name` is taken. A failed copy leaves nothing.
  virtual DosError CopyToNewFile(std::string_view existing,
                                 std::string_view new_name) = 0;
  // Removes from the directory the half-made copies of runs that were
  // killed while they copied (a run still going keeps its own).
  virtual void RemoveKilledCopies(std::string_view directory) = 0;
  virtual DosError FreeSpace(int drive, uint64_t* bytes) = 0;

  // Host side of the namespace, for program start and the work-directory guard.
  // The host path a DOS path resolves to (case-insensitive resolution), or
  // nothing for an invalid drive.
  virtual std::optional<std::string> HostPath(std::string_view dos_path) const = 0;
  // Removes everything inside the directory at host level: links removed, never
  // followed; directories inside made writable and searchable as needed.
  virtual DosError PurgeDirectoryContents(std::string_view dos_path) = 0;
  // Opens a plain file named by a host path for reading, its last name
  // matched without regard to case (the exact spelling first), as a BBS
  // package writes its drop files into a node directory on no drive.
  virtual DosError OpenHostFile(std::string_view host_path, FileHandle* handle) = 0;
};

// Replaces `dos_path` with `bytes`: written whole under a temporary name in
// the same directory, then renamed over it.
DosError ReplaceFile(DosFileSystem& fs, std::string_view dos_path,
                     std::string_view bytes);

}  // namespace zelm
