#include "platform/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace zelm {
namespace {

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

StdoutConsole::StdoutConsole() : utf8_(LocaleIsUtf8()) {}

StdoutConsole::StdoutConsole(bool utf8) : utf8_(utf8) {}

// Straight to handle 1, unbuffered, so that the text stands before whatever
// a child program writes next; a closed handle loses it, as DOS did.
void StdoutConsole::Write(std::string_view cp437_text) {
  std::string converted;
  std::string_view bytes = cp437_text;
  if (utf8_) {
    converted = Cp437TextToUtf8(cp437_text);
    bytes = converted;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace zelm
