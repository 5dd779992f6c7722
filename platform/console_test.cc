/*
 * Checks that StdoutConsole converts only bytes 80h and up to UTF-8 when asked, and writes raw
 * bytes otherwise, by pointing handle 1 at a file through CapturedStdout and reading back what
 * both writes left there.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// Points handle 1 at a file for the life of the object.
class CapturedStdout {
 public:
  explicit CapturedStdout(const std::string& path) : path_(path) {
    // Flushes stdio first so that nothing buffered earlier lands in the file.
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Handle 1 now names the file, so the descriptor from open is no longer needed.
    dup2(fd, 1);
    close(fd);
  }
  ~CapturedStdout() { Release(); }
  // Restores handle 1 only once (the destructor's call skips that) and returns the file's whole
  // content.
  std::string Release() {
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
      saved_ = -1;
    }
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST(StdoutConsole, ConvertsOnlyTheUpperHalfForUtf8) {
  TempDir dir;
  // The bytes below 80h, including bell, tab and 1Ah, must pass unchanged in both cases.
  const std::string text = "\r\nWarning : \x8E\xE1\x07\tx\x1A\r\n";
  struct {
    bool utf8;
    std::string expected;
  } cases[] = {
      {true, "\r\nWarning : Äß\x07\tx\x1A\r\n"},
      {false, text},
  };
  for (const auto& c : cases) {
    CapturedStdout capture(dir.Join("out"));
    StdoutConsole console(c.utf8);
    console.Write(text);
    // A second write checks that both land in order, with nothing held back in a buffer.
    console.Write("end");
    EXPECT_EQ(capture.Release(), c.expected + "end") << "utf8=" << c.utf8;
  }
}

}  // namespace
}  // namespace zelm
