#include "platform/archive_entries.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "archive/arj_headers.h"
#include "archive/zip_directory.h"

namespace zelm {
namespace {

// An open plain file. Not blocking on open: a caller could leave a pipe
// where an upload should be.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) size_ = static_cast<size_t>(st.st_size);
  }
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }
  size_t size() const { return size_; }

 private:
  int fd_ = -1;
  size_t size_ = 0;
};

// The file's bytes mapped for reading: the parsers touch only the headers'
// pages, so a large upload costs no more than a small one.
class MappedFile {
 public:
  explicit MappedFile(const OpenFile& file) {
    if (file.fd() < 0 || file.size() == 0) return;
    void* data = mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (data == MAP_FAILED) return;
    data_ = data;
    size_ = file.size();
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool mapped() const { return data_ != nullptr; }
  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

std::optional<std::vector<std::string>> LibarchiveNames(const OpenFile& file,
                                                        ArchiveKind kind) {
  if (file.fd() < 0 || lseek(file.fd(), 0, SEEK_SET) != 0) return std::nullopt;
  archive* reader = archive_read_new();
  if (reader == nullptr) return std::nullopt;
  // One format only: an archive of another kind is not one its archiver
  // would unpack.
  if (kind == ArchiveKind::kZip) {
    archive_read_support_format_zip(reader);
  } else {
    archive_read_support_format_lha(reader);
  }
  std::optional<std::vector<std::string>> names;
  if (archive_read_open_fd(reader, file.fd(), 64 * 1024) == ARCHIVE_OK) {
    names.emplace();
    archive_entry* entry = nullptr;
    int result;
    // A warning (an entry name not in the locale's character set, say)
    // still gives the entry; an error ends the list.
    while ((result = archive_read_next_header(reader, &entry)) == ARCHIVE_OK ||
           result == ARCHIVE_WARN) {
      if (const char* name = archive_entry_pathname(entry)) names->emplace_back(name);
    }
  }
  archive_read_free(reader);
  return names;
}

}  // namespace

std::optional<std::vector<std::string>> ListArchiveEntries(const std::string& host_path,
                                                           ArchiveKind kind) {
  const OpenFile file(host_path);
  if (file.fd() < 0) return std::nullopt;
  if (kind == ArchiveKind::kLzh) return LibarchiveNames(file, kind);

  const MappedFile mapped(file);
  if (kind == ArchiveKind::kArj) {
    if (!mapped.mapped()) return std::nullopt;
    return ArjEntryNames(mapped.bytes());
  }
  // ZIP: libarchive reads the local headers, unzip goes by the central
  // directory; an entry may be named differently in the two, so both count.
  std::optional<std::vector<std::string>> names = LibarchiveNames(file, kind);
  if (mapped.mapped()) {
    if (std::optional<std::vector<std::string>> directory =
            ZipDirectoryNames(mapped.bytes())) {
      if (!names) names.emplace();
      names->insert(names->end(), directory->begin(), directory->end());
    }
  }
  return names;
}

std::optional<std::vector<std::string>> HostArchiveEntryLister::Entries(
    std::string_view dos_directory, std::string_view name, ArchiveKind kind) {
  const std::optional<std::string> directory = fs_.HostPath(dos_directory);
  if (!directory) return std::nullopt;
  return ListArchiveEntries(*directory + "/" + std::string(name), kind);
}

}  // namespace zelm
