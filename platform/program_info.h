// --help and --version, answered before a program touches anything else.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelm {

// The package version, set in one place in the build ("1.10.0"). The texts
// the programs show as their own DOS-era versions stay as they were.
std::string_view PackageVersion();

struct ProgramInfo {
  std::string_view name;   // "zelmor"
  std::string_view usage;  // the --help text, ending in a line end
};

// When the only argument (after the program's name) is exactly --help or
// --version, the text for standard output; otherwise nothing, and the
// program reads its command line as it always did.
std::optional<std::string> InfoOptionText(std::span<char* const> argv,
                                          const ProgramInfo& info);

// Writes that text to standard output and ends the program: 0, or 1 when
// the text could not be written. Returns when there is no such option.
void AnswerInfoOption(int argc, char** argv, const ProgramInfo& info);

}  // namespace zelm
