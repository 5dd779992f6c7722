/*
 * Answers questions about files on the host: a slice of a file's bytes, each plain file below a
 * directory with its first bytes, what an archive's headers list, and a copy of a file from an
 * offset on. Each method opens its file through ReadableFile, which accepts only a regular file
 * that is not a link in its last component. Inspect maps that file and hands the bytes to the ARC,
 * ARJ and zip directory readers, or the descriptor to libarchive, all filling one ArchiveFacts.
 */
#include "platform/posix_archive_examiner.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "archive/arc_headers.h"
#include "archive/arj_headers.h"
#include "archive/zip_directory.h"

namespace zelm {
namespace {

// A plain file open for reading. Not blocking on open: an archive can
// carry a FIFO.
class ReadableFile {
 public:
  // Anything but a regular file is closed at once, leaving fd_ at -1, which every caller checks.
  explicit ReadableFile(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW)) {
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~ReadableFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The file's bytes mapped: the header readers touch only the pages they need.
class Mapping {
 public:
  explicit Mapping(const ReadableFile& file) {
    // An empty file is not mapped, since mmap refuses a zero length; bytes() then gives an empty
    // view, as it does when mapping fails.
    if (file.fd() < 0 || file.size() == 0) return;
    void* data = mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (data == MAP_FAILED) return;
    data_ = data;
    size_ = file.size();
  }
  ~Mapping() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

// Only these formats may be a single compressed file rather than a tar, so only they get
// libarchive's raw format.
bool IsCompressedStream(ArchiveFormat format) {
  return format == ArchiveFormat::kGzip || format == ArchiveFormat::kBzip2 ||
         format == ArchiveFormat::kXz || format == ArchiveFormat::kZstd;
}

// A named format enables only its own reader; every other value is read as a possibly filtered tar
// or cpio.
void SupportFormat(archive* reader, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip:
      archive_read_support_format_zip(reader);
      break;
    case ArchiveFormat::kRar4:
      archive_read_support_format_rar(reader);
      break;
    case ArchiveFormat::kRar5:
      archive_read_support_format_rar5(reader);
      break;
    case ArchiveFormat::kSevenZip:
      archive_read_support_format_7zip(reader);
      break;
    case ArchiveFormat::kCab:
      archive_read_support_format_cab(reader);
      break;
    case ArchiveFormat::kLzh:
      archive_read_support_format_lha(reader);
      break;
    default:
      // A tar, or a compressed stream of a tar or of a single file.
      archive_read_support_filter_all(reader);
      archive_read_support_format_tar(reader);
      archive_read_support_format_gnutar(reader);
      archive_read_support_format_cpio(reader);
      if (IsCompressedStream(format)) archive_read_support_format_raw(reader);
      break;
  }
}

void ReadWithLibarchive(const ReadableFile& file, ArchiveFormat format,
                        ArchiveFacts* facts) {
  archive* reader = archive_read_new();
  if (reader == nullptr) {
    facts->problem = "no memory for the reader";
    return;
  }
  SupportFormat(reader, format);
  // 64 KiB is the block size libarchive reads the descriptor in; a successful open alone marks the
  // file recognised.
  if (archive_read_open_fd(reader, file.fd(), 64 * 1024) == ARCHIVE_OK) {
    facts->recognised = true;
    archive_entry* entry = nullptr;
    int result;
    while ((result = archive_read_next_header(reader, &entry)) == ARCHIVE_OK ||
           result == ARCHIVE_WARN) {
      if (archive_format(reader) == ARCHIVE_FORMAT_RAW) facts->single_file = true;
      const char* name = archive_entry_pathname(entry);
      const std::string text = name != nullptr ? name : "";
      facts->names.push_back(text);
      // Sizes are summed as the headers declare them; an entry with no size or a zero one adds
      // nothing.
      if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
        facts->declared_size += static_cast<uint64_t>(archive_entry_size(entry));
      }
      if (!facts->encrypted_entry && archive_entry_is_encrypted(entry)) {
        facts->encrypted_entry = text;
      }
    }
    // Only ARCHIVE_EOF counts as read to the end; any other stop leaves its reason in problem.
    facts->read_to_end = result == ARCHIVE_EOF;
    if (!facts->read_to_end) {
      const char* error = archive_error_string(reader);
      facts->problem = error != nullptr ? error : "damaged headers";
    }
  } else {
    const char* error = archive_error_string(reader);
    facts->problem = error != nullptr ? error : "not readable as this kind";
  }
  archive_read_free(reader);
}

void ReadArc(std::string_view bytes, ArchiveFacts* facts) {
  const std::optional<ArcListing> listing = ArcEntries(bytes);
  if (!listing) {
    facts->problem = "no ARC header";
    return;
  }
  facts->recognised = true;
  facts->read_to_end = listing->complete;
  if (!listing->complete) facts->problem = "ARC headers end before the end mark";
  for (const ArcEntry& entry : listing->entries) {
    facts->names.push_back(entry.name);
    facts->declared_size += entry.size;
  }
}

void ReadArj(std::string_view bytes, ArchiveFacts* facts) {
  const std::optional<std::vector<std::string>> names = ArjEntryNames(bytes);
  if (!names) {
    facts->problem = "no ARJ main header";
    return;
  }
  facts->recognised = true;
  // Names come from ArjEntryNames, while the end mark and size come from a separate WalkArj pass
  // over the same bytes.
  facts->names = *names;
  const ArjWalk walk = WalkArj(bytes);
  facts->read_to_end = walk.reaches_end;
  if (!walk.reaches_end) facts->problem = "ARJ headers end before the end mark";
  facts->declared_size = walk.size;
  // A garbled walk is laid to the first entry's name, or to an empty name when none is listed.
  if (walk.garbled) facts->encrypted_entry = names->empty() ? "" : names->front();
}

}  // namespace

bool PosixArchiveExaminer::ReadBytes(const std::string& host_path, uint64_t offset,
                                     size_t count, std::string* bytes, uint64_t* size) {
  const ReadableFile file(host_path);
  if (file.fd() < 0) return false;
  *size = file.size();
  // Filled first so pread has room, then shrunk to what was read, which near the end is fewer than
  // count.
  bytes->assign(count, '\0');
  ssize_t got = 0;
  // An offset at or past the end reads nothing yet succeeds: offset 100 in a 40-byte file gives
  // empty bytes and size 40.
  if (offset < file.size()) {
    got = pread(file.fd(), bytes->data(), count, static_cast<off_t>(offset));
    if (got < 0) return false;
  }
  bytes->resize(static_cast<size_t>(got));
  return true;
}

bool PosixArchiveExaminer::ListFiles(const std::string& host_dir, bool with_sizes,
                                     std::vector<TreeFile>* files) {
  // Directories wait on a stack of paths relative to host_dir, the empty one standing for host_dir
  // itself, so the walk needs no recursion.
  std::vector<std::string> pending = {""};
  bool all_read = true;
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    const std::string path = relative.empty() ? host_dir : host_dir + "/" + relative;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    // A directory that cannot be opened, or is a link, is skipped and makes the result false, but
    // the walk goes on.
    if (dir == nullptr) {
      if (fd >= 0) close(fd);
      all_read = false;
      continue;
    }
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // The kind from the listing where the file system gives it: one host
      // call less a file.
      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          all_read = false;
          continue;
        }
        // Links, devices and FIFOs become DT_UNKNOWN here and are neither entered nor listed.
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      const std::string child = relative.empty() ? name : relative + "/" + name;
      if (type == DT_DIR) pending.push_back(child);
      if (type != DT_REG) continue;
      // Opened beside the listing, by its own name: no path is walked again.
      TreeFile file{child, 0};
      const int file_fd = openat(dirfd(dir), entry->d_name,
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (file_fd >= 0) {
        // A file that cannot be opened or read is still listed, with an empty head and size 0.
        char head[kSniffBytes];
        const ssize_t got = pread(file_fd, head, sizeof head, 0);
        if (got > 0) file.head.assign(head, static_cast<size_t>(got));
        struct stat st {};
        // The size is fetched only when asked for, or when the head starts with MZ or ZM, the DOS
        // program mark.
        const bool program =
            file.head.size() >= 2 &&
            (file.head.compare(0, 2, "MZ") == 0 || file.head.compare(0, 2, "ZM") == 0);
        if ((with_sizes || program) && fstat(file_fd, &st) == 0) {
          file.size = static_cast<uint64_t>(st.st_size);
        }
        close(file_fd);
      }
      files->push_back(std::move(file));
    }
    closedir(dir);
  }
  return all_read;
}

ArchiveFacts PosixArchiveExaminer::Inspect(const std::string& host_path,
                                           ArchiveFormat format) {
  ArchiveFacts facts;
  const ReadableFile file(host_path);
  if (file.fd() < 0) {
    facts.problem = "cannot be read";
    return facts;
  }
  const Mapping mapping(file);
  const std::string_view bytes = mapping.bytes();
  facts.volume = IsVolumePiece(format, bytes);
  if (format == ArchiveFormat::kArc) {
    ReadArc(bytes, &facts);
  } else if (format == ArchiveFormat::kArj) {
    ReadArj(bytes, &facts);
  } else if (format != ArchiveFormat::kZipSegment) {
    ReadWithLibarchive(file, format, &facts);
  }
  // unzip goes by the central directory, whose names may differ from the
  // local headers' that libarchive reads.
  if (format == ArchiveFormat::kZip) {
    // These names are appended after libarchive's, so a name found in both is listed twice.
    if (std::optional<std::vector<std::string>> directory = ZipDirectoryNames(bytes)) {
      facts.names.insert(facts.names.end(), directory->begin(), directory->end());
    }
  }
  return facts;
}

bool PosixArchiveExaminer::CopyTail(const std::string& from, uint64_t offset,
                                    const std::string& to) {
  const ReadableFile file(from);
  if (file.fd() < 0 || offset > file.size()) return false;
  // O_EXCL means an existing file at to is never replaced; the copy is readable only by its owner.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return false;
  char buffer[64 * 1024];
  uint64_t at = offset;
  bool ok = true;
  while (ok && at < file.size()) {
    const ssize_t got = pread(file.fd(), buffer, sizeof buffer, static_cast<off_t>(at));
    // A read of zero before the end, as when the file has shrunk, fails the copy.
    if (got <= 0) {
      ok = false;
      break;
    }
    ssize_t written = 0;
    while (ok && written < got) {
      const ssize_t n = write(out, buffer + written, static_cast<size_t>(got - written));
      // A failed or zero-length write ends both loops, and the partly written file stays where it
      // is.
      if (n <= 0) ok = false;
      written += n > 0 ? n : 0;
    }
    at += static_cast<uint64_t>(got);
  }
  if (close(out) != 0) ok = false;
  return ok;
}

}  // namespace zelm
