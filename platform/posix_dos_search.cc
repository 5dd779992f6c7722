// Directory search of the host file system, DOS style.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_path.h"
#include "platform/dos_search_state.h"
#include "platform/posix_dos_filesystem.h"
#include "platform/posix_dos_host.h"

namespace zelm {
namespace {

struct PosixSearch : SearchEntry::State {
  std::string directory;           // host path
  std::vector<std::string> names;  // matching names, taken at the first call
  size_t next = 0;
  uint8_t mask = 0;
};

// The directory part ("C:\UP\", "C:", "") and the name part of a pattern.
void SplitPattern(std::string_view pattern, std::string_view* directory,
                  std::string_view* name) {
  size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    cut = (pattern.size() >= 2 && pattern[1] == ':') ? 1 : std::string_view::npos;
  }
  size_t name_start = cut == std::string_view::npos ? 0 : cut + 1;
  *directory = pattern.substr(0, name_start);
  *name = pattern.substr(name_start);
}

}  // namespace

DosError PosixDosFileSystem::FindFirst(std::string_view pattern, uint8_t mask,
                                       SearchEntry* entry) {
  entry->state.reset();
  std::string_view directory_text, name_pattern;
  SplitPattern(pattern, &directory_text, &name_pattern);
  Resolved directory = Resolve(directory_text);
  if (directory.error != kDosOk) return directory.error;
  struct stat st {};
  if (directory.StatFollowingLinks(&st) != 0) {
    return errno == EACCES ? kDosAccessDenied : kDosPathNotFound;
  }
  if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  DIR* listing = opendir(directory.access_path.c_str());
  if (listing == nullptr) return DosErrorFromErrno(errno, false);
  auto search = std::make_shared<PosixSearch>();
  search->directory = directory.host_path;
  search->mask = mask;
  while (dirent* found = readdir(listing)) {
    std::string_view name = found->d_name;
    // "." and ".." are given below in DOS's way; a name no DOS path can
    // spell stays out of sight.
    if (name == "." || name == ".." || !IsDosSpellable(name)) continue;
    if (DosWildcardMatch(name_pattern, name)) search->names.emplace_back(name);
  }
  closedir(listing);
  // Byte order, so every run (and every file system) lists the same way.
  std::sort(search->names.begin(), search->names.end());
  bool below_root = !directory.AtRoot();
  if (below_root && (mask & kAttrDirectory) != 0) {
    for (std::string_view dots : {"..", "."}) {
      if (DosWildcardMatch(name_pattern, dots)) {
        search->names.insert(search->names.begin(), std::string(dots));
      }
    }
  }
  // A search for the volume label alone finds nothing: the host has none.
  if (mask == kAttrVolume) search->names.clear();
  entry->state = std::move(search);
  return FindNext(entry);
}

DosError PosixDosFileSystem::FindNext(SearchEntry* entry) {
  auto* search = dynamic_cast<PosixSearch*>(entry->state.get());
  if (search == nullptr) return kDosNoMoreFiles;
  while (search->next < search->names.size()) {
    const std::string& name = search->names[search->next++];
    // The search may go on after the current directory changed, so its
    // directory is kept by host path and reached from there when need be.
    const std::string path = AccessPathIn(search->directory, name);
    struct stat st {};
    // Entries erased since the search began are passed over.
    if (lstat(path.c_str(), &st) != 0) continue;
    bool dots = name == "." || name == "..";
    uint8_t attribute = dots ? kAttrDirectory : HostDosAttributes(path, st, false);
    uint8_t special = attribute & (kAttrHidden | kAttrSystem | kAttrDirectory);
    if ((special & ~search->mask) != 0) continue;
    entry->attribute = attribute;
    PackHostTime(st.st_mtime, &entry->date, &entry->time);
    entry->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    entry->name = name;
    return kDosOk;
  }
  return kDosNoMoreFiles;
}

DosError PosixDosFileSystem::HasUnsearchableDirectories(std::string_view dos_dir,
                                                        bool* found) {
  *found = false;
  Resolved directory = Resolve(dos_dir);
  if (directory.error != kDosOk) return directory.error;
  struct stat st {};
  if (directory.StatFollowingLinks(&st) != 0) {
    return errno == EACCES ? kDosAccessDenied : kDosPathNotFound;
  }
  if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  DIR* listing = opendir(directory.access_path.c_str());
  if (listing == nullptr) return DosErrorFromErrno(errno, false);
  DosError error = kDosOk;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(listing);
    if (entry == nullptr) {
      // A listing cut short may have hidden just such a directory.
      if (errno != 0) error = DosErrorFromErrno(errno, false);
      break;
    }
    std::string_view name = entry->d_name;
    if (IsDosSpellable(name)) continue;
    // lstat: a link is never part of the tree, wherever it points.
    struct stat entry_st {};
    if (lstat((directory.access_path + "/" + entry->d_name).c_str(), &entry_st) == 0 &&
        S_ISDIR(entry_st.st_mode)) {
      *found = true;
      break;
    }
  }
  closedir(listing);
  return error;
}

DosError PosixDosFileSystem::HoldsFiles(std::string_view dos_dir, bool* found) {
  *found = false;
  Resolved directory = Resolve(dos_dir);
  if (directory.error != kDosOk) return directory.error;
  DIR* listing = opendir(directory.access_path.c_str());
  if (listing == nullptr) return DosErrorFromErrno(errno, false);
  DosError error = kDosOk;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(listing);
    if (entry == nullptr) {
      // A listing cut short may have hidden a file.
      if (errno != 0) error = DosErrorFromErrno(errno, false);
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // lstat: a link is a file here, whatever it points to.
    struct stat entry_st {};
    if (lstat((directory.access_path + "/" + entry->d_name).c_str(), &entry_st) != 0 ||
        !S_ISDIR(entry_st.st_mode)) {
      *found = true;
      break;
    }
  }
  closedir(listing);
  return error;
}

}  // namespace zelm
