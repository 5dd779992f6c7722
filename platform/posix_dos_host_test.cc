/*
 * Checks, through two case tables, how user.DOSATTRIB text becomes an attribute byte and how host
 * errno values become DOS errors.
 */
#include "platform/posix_dos_host.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zelm {
namespace {

TEST(ParseDosAttribTextTest, ReadsHexUpToNul) {
  struct Case {
    std::string text;
    uint8_t value;
  };
  // The embedded-NUL case is built with an explicit length of 14 so the bytes after the NUL reach
  // the parser; "0x4z1" shows reading stops at the first non-hex character.
  const Case cases[] = {
      {"0x20", 0x20},
      {"0X21", 0x21},
      {"0x2", 0x02},
      {"0x", 0},
      {std::string("0x22\0\x01\x02garbage", 14), 0x22},
      {"0x4z1", 0x04},
      {"20", 0},
      {"", 0},
      {"0x0", 0},
      {"0xff", 0xFF},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDosAttribText(c.text), c.value) << c.text;
}

TEST(DosErrorFromErrnoTest, MapsHostErrors) {
  struct Case {
    int error;
    bool parent_exists;
    DosError expected;
  };
  // Only ENOENT depends on parent_exists; errno 0 maps to kDosOk.
  const Case cases[] = {
      {ENOENT, true, kDosFileNotFound},     {ENOENT, false, kDosPathNotFound},
      {ENOTDIR, true, kDosPathNotFound},    {EACCES, true, kDosAccessDenied},
      {EPERM, true, kDosAccessDenied},      {EROFS, true, kDosAccessDenied},
      {EISDIR, true, kDosAccessDenied},     {EBADF, true, kDosInvalidHandle},
      {EMFILE, true, kDosTooManyOpenFiles}, {ENOSPC, true, kDosWriteFault},
      {EIO, true, kDosWriteFault},          {0, true, kDosOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.error, c.parent_exists), c.expected) << c.error;
  }
}

}  // namespace
}  // namespace zelm
