// Text files built from lines, for tests that write or expect whole files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// Every line followed by `line_end`, the last one too.
inline std::string JoinLines(const std::vector<std::string>& lines,
                             std::string_view line_end) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += line_end;
  }
  return text;
}

// Lines as the DOS programs write them.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  return JoinLines(lines, "\r\n");
}

}  // namespace zelm
