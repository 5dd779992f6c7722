// A DosFileSystem that passes every call to another one, except the
// operations a test chose to fail: those return the chosen DOS error without
// reaching the wrapped file system (Close still releases the handle there, as
// a failing host close does).
#pragma once

#include <array>
#include <cstddef>

#include "platform/dos_filesystem.h"

namespace zelm {

class FaultyFileSystem : public DosFileSystem {
 public:
  enum class Operation : size_t {
    kSelectDrive,
    kChangeDirectory,
    kMakeDirectory,
    kRemoveDirectory,
    kFindFirst,
    kFindNext,
    kGetAttributes,
    kHasUnsearchableDirectories,
    kHoldsFiles,
    kIsSymbolicLink,
    kOpen,
    kCreate,
    kOpenForAppend,
    kReadLine,
    kWrite,
    kClose,
    kGetFileDateTime,
    kErase,
    kRename,
    kMakeHardLink,
    kCopyToNewFile,
    kFreeSpace,
    kPurgeDirectoryContents,
    kCount
  };

  explicit FaultyFileSystem(DosFileSystem& inner) : inner_(inner) {}

  // Calls of `operation` after the first `succeed_first` ones fail with
  // `error`; only `times` of them when that is not negative.
  void Fail(Operation operation, DosError error, int succeed_first = 0, int times = -1);
  void Heal(Operation operation);
  // How many times `operation` was called, failed calls included.
  int Calls(Operation operation) const;

  int CurrentDrive() const override { return inner_.CurrentDrive(); }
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
  void RemoveKilledCopies(std::string_view directory) override {
    inner_.RemoveKilledCopies(directory);
  }
  DosError FreeSpace(int drive, uint64_t* bytes) override;
  std::optional<std::string> HostPath(std::string_view dos_path) const override;
  DosError PurgeDirectoryContents(std::string_view dos_path) override;
  DosError OpenHostFile(std::string_view host_path, FileHandle* handle) override {
    return inner_.OpenHostFile(host_path, handle);
  }

 private:
  struct Fault {
    bool armed = false;
    DosError error = kDosOk;
    int succeed_first = 0;
    int fail_until = 0;  // the last call to fail; negative: every one
    int calls = 0;
  };
  // Counts the call; the chosen error when it is to fail, else kDosOk.
  DosError Check(Operation operation);

  DosFileSystem& inner_;
  std::array<Fault, static_cast<size_t>(Operation::kCount)> faults_{};
};

}  // namespace zelm
