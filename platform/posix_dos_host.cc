#include "platform/posix_dos_host.h"

#include <sys/xattr.h>

#include <cerrno>
#include <vector>

#include "platform/dos_filesystem.h"
#include "platform/dos_path.h"

namespace zelm {
namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ssize_t GetAttrib(const std::string& path, bool follow, void* buffer, size_t size) {
  return follow ? getxattr(path.c_str(), kDosAttribName, buffer, size)
                : lgetxattr(path.c_str(), kDosAttribName, buffer, size);
}

// The raw user.DOSATTRIB value, or false when the object has none (or the file
// system keeps no extended attributes). Samba appends a binary blob after the
// text, so the value may be longer than the text.
bool ReadDosAttrib(const std::string& path, bool follow, std::string* value) {
  // Most objects have no value, and Samba's is short: asked on the stack
  // first, since every walked file is asked more than once.
  char first[128];
  ssize_t got = GetAttrib(path, follow, first, sizeof first);
  if (got >= 0) {
    value->assign(first, static_cast<size_t>(got));
    return true;
  }
  if (errno != ERANGE) return false;
  std::vector<char> buffer(sizeof first);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t needed = GetAttrib(path, follow, nullptr, 0);
    if (needed < 0) return false;
    buffer.resize(static_cast<size_t>(needed) + 1);
    got = GetAttrib(path, follow, buffer.data(), buffer.size());
    if (got >= 0) {
      value->assign(buffer.data(), static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

}  // namespace

DosError DosErrorFromErrno(int error, bool parent_exists) {
  switch (error) {
    case 0:
      return kDosOk;
    case ENOENT:
      return parent_exists ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kDosPathNotFound;
    case EBADF:
      return kDosInvalidHandle;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
      return kDosWriteFault;
    default:  // EACCES, EPERM, EROFS, EISDIR, EEXIST, ENOTEMPTY, EBUSY, ...
      return kDosAccessDenied;
  }
}

uint8_t ParseDosAttribText(std::string_view text) {
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return 0;
  unsigned value = 0;
  for (char c : text.substr(2)) {
    int digit = HexDigit(c);
    if (digit < 0) break;
    value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFFFFu;
  }
  return static_cast<uint8_t>(value & 0xFFu);
}

uint8_t HostDosAttributes(const std::string& host_path, const struct stat& st,
                          bool follow_links) {
  std::string text;
  bool has_dos_attrib = ReadDosAttrib(host_path, follow_links, &text);
  // The directory and volume bits are host facts, never taken from the text.
  uint8_t attributes = 0;
  if (has_dos_attrib) {
    attributes = ParseDosAttribText(text) &
                 (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
  }
  if (S_ISDIR(st.st_mode)) {
    attributes = static_cast<uint8_t>((attributes | kAttrDirectory) & ~kAttrReadOnly);
  } else if (S_ISREG(st.st_mode)) {
    if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
    if (!has_dos_attrib) attributes |= kAttrArchive;
  }
  return attributes;
}

void PackHostTime(time_t when, uint16_t* date, uint16_t* time) {
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) {
    *date = PackDosDate(1980, 1, 1);
    *time = 0;
    return;
  }
  *date = PackDosDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  *time = PackDosTime(local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace zelm
