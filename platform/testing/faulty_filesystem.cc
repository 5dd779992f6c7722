/*
 * Wraps another DosFileSystem. Each failable operation first runs Check, which counts the call in
 * that operation's Fault and returns the armed error while the call falls in the chosen window.
 * Only a kDosOk from Check lets the call reach the wrapped file system. Several failing calls set
 * their out-parameter to false, an invalid handle or an empty line. Close reaches the wrapped file
 * system in both cases.
 */
#include "platform/testing/faulty_filesystem.h"

namespace zelm {

using Op = FaultyFileSystem::Operation;

void FaultyFileSystem::Fail(Operation operation, DosError error, int succeed_first,
                            int times) {
  Fault& fault = faults_[static_cast<size_t>(operation)];
  fault.armed = true;
  fault.error = error;
  // Bounds are absolute call counts. With 5 calls made, Fail(op, e, 2, 3) sets succeed_first to 7
  // and fail_until to 10, so calls 6 and 7 pass, 8 to 10 fail, and 11 onward pass again.
  fault.succeed_first = fault.calls + succeed_first;
  // A negative times gives -1, which Check reads as having no last failing call.
  fault.fail_until = times < 0 ? -1 : fault.succeed_first + times;
}

void FaultyFileSystem::Heal(Operation operation) {
  // Keeps the call count, so a later Fail counts its window from this point.
  faults_[static_cast<size_t>(operation)].armed = false;
}

int FaultyFileSystem::Calls(Operation operation) const {
  return faults_[static_cast<size_t>(operation)].calls;
}

DosError FaultyFileSystem::Check(Operation operation) {
  Fault& fault = faults_[static_cast<size_t>(operation)];
  // Counted before the armed test, so Calls includes calls made while no fault was armed.
  ++fault.calls;
  if (!fault.armed || fault.calls <= fault.succeed_first) return kDosOk;
  // Past the window the operation succeeds again, even though it stays armed.
  if (fault.fail_until >= 0 && fault.calls > fault.fail_until) return kDosOk;
  return fault.error;
}

DosError FaultyFileSystem::SelectDrive(int drive) {
  if (DosError e = Check(Op::kSelectDrive); e != kDosOk) return e;
  return inner_.SelectDrive(drive);
}

DosError FaultyFileSystem::GetCurrentDirectory(int drive, std::string* directory) const {
  // Being const, it cannot call Check, so this call is never counted or failed.
  return inner_.GetCurrentDirectory(drive, directory);
}

DosError FaultyFileSystem::ChangeDirectory(std::string_view path) {
  if (DosError e = Check(Op::kChangeDirectory); e != kDosOk) return e;
  return inner_.ChangeDirectory(path);
}

DosError FaultyFileSystem::MakeDirectory(std::string_view path) {
  if (DosError e = Check(Op::kMakeDirectory); e != kDosOk) return e;
  return inner_.MakeDirectory(path);
}

DosError FaultyFileSystem::RemoveDirectory(std::string_view path) {
  if (DosError e = Check(Op::kRemoveDirectory); e != kDosOk) return e;
  return inner_.RemoveDirectory(path);
}

DosError FaultyFileSystem::FindFirst(std::string_view pattern, uint8_t mask,
                                     SearchEntry* entry) {
  if (DosError e = Check(Op::kFindFirst); e != kDosOk) return e;
  return inner_.FindFirst(pattern, mask, entry);
}

DosError FaultyFileSystem::FindNext(SearchEntry* entry) {
  if (DosError e = Check(Op::kFindNext); e != kDosOk) return e;
  // Counted separately from FindFirst, so a search can start and then fail partway through.
  return inner_.FindNext(entry);
}

DosError FaultyFileSystem::GetAttributes(std::string_view path, uint16_t* attributes) {
  if (DosError e = Check(Op::kGetAttributes); e != kDosOk) return e;
  return inner_.GetAttributes(path, attributes);
}

DosError FaultyFileSystem::HasUnsearchableDirectories(std::string_view dos_dir,
                                                      bool* found) {
  if (DosError e = Check(Op::kHasUnsearchableDirectories); e != kDosOk) {
    *found = false;
    return e;
  }
  return inner_.HasUnsearchableDirectories(dos_dir, found);
}

DosError FaultyFileSystem::HoldsFiles(std::string_view dos_dir, bool* found) {
  if (DosError e = Check(Op::kHoldsFiles); e != kDosOk) {
    *found = false;
    return e;
  }
  return inner_.HoldsFiles(dos_dir, found);
}

DosError FaultyFileSystem::IsSymbolicLink(std::string_view path, bool* link) {
  if (DosError e = Check(Op::kIsSymbolicLink); e != kDosOk) {
    *link = false;
    return e;
  }
  return inner_.IsSymbolicLink(path, link);
}

DosError FaultyFileSystem::MakeHardLink(std::string_view existing,
                                        std::string_view new_name) {
  if (DosError e = Check(Op::kMakeHardLink); e != kDosOk) return e;
  return inner_.MakeHardLink(existing, new_name);
}

DosError FaultyFileSystem::CopyToNewFile(std::string_view existing,
                                         std::string_view new_name) {
  if (DosError e = Check(Op::kCopyToNewFile); e != kDosOk) return e;
  return inner_.CopyToNewFile(existing, new_name);
}

DosError FaultyFileSystem::Open(std::string_view path, OpenMode mode,
                                FileHandle* handle) {
  if (DosError e = Check(Op::kOpen); e != kDosOk) {
    *handle = kInvalidHandle;
    return e;
  }
  return inner_.Open(path, mode, handle);
}

DosError FaultyFileSystem::Create(std::string_view path, FileHandle* handle) {
  if (DosError e = Check(Op::kCreate); e != kDosOk) {
    *handle = kInvalidHandle;
    return e;
  }
  return inner_.Create(path, handle);
}

DosError FaultyFileSystem::OpenForAppend(std::string_view path, FileHandle* handle) {
  if (DosError e = Check(Op::kOpenForAppend); e != kDosOk) {
    *handle = kInvalidHandle;
    return e;
  }
  return inner_.OpenForAppend(path, handle);
}

DosError FaultyFileSystem::ReadLine(FileHandle handle, size_t max_chars,
                                    std::string* line) {
  if (DosError e = Check(Op::kReadLine); e != kDosOk) {
    // An injected read failure yields no text.
    line->clear();
    return e;
  }
  return inner_.ReadLine(handle, max_chars, line);
}

DosError FaultyFileSystem::Write(FileHandle handle, std::string_view bytes) {
  if (DosError e = Check(Op::kWrite); e != kDosOk) return e;
  return inner_.Write(handle, bytes);
}

DosError FaultyFileSystem::Close(FileHandle handle) {
  // Checked first, but the wrapped Close always runs, so the handle is released even when the
  // close is made to fail; the injected error wins over the real one.
  DosError fault = Check(Op::kClose);
  DosError error = inner_.Close(handle);
  return fault != kDosOk ? fault : error;
}

DosError FaultyFileSystem::GetFileDateTime(FileHandle handle, uint16_t* date,
                                           uint16_t* time) {
  if (DosError e = Check(Op::kGetFileDateTime); e != kDosOk) return e;
  return inner_.GetFileDateTime(handle, date, time);
}

DosError FaultyFileSystem::Erase(std::string_view path) {
  if (DosError e = Check(Op::kErase); e != kDosOk) return e;
  return inner_.Erase(path);
}

DosError FaultyFileSystem::Rename(std::string_view from, std::string_view to) {
  if (DosError e = Check(Op::kRename); e != kDosOk) return e;
  return inner_.Rename(from, to);
}

DosError FaultyFileSystem::FreeSpace(int drive, uint64_t* bytes) {
  if (DosError e = Check(Op::kFreeSpace); e != kDosOk) return e;
  return inner_.FreeSpace(drive, bytes);
}

std::optional<std::string> FaultyFileSystem::HostPath(std::string_view dos_path) const {
  // Like GetCurrentDirectory, this is const and outside fault injection.
  return inner_.HostPath(dos_path);
}

DosError FaultyFileSystem::PurgeDirectoryContents(std::string_view dos_path) {
  if (DosError e = Check(Op::kPurgeDirectoryContents); e != kDosOk) return e;
  return inner_.PurgeDirectoryContents(dos_path);
}

}  // namespace zelm
