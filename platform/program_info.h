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

// For a program that takes no words besides a sole --help or --version: why
// its command line is refused ("unknown option --hepl", "unexpected word
// x"), or nothing when it has no other word.
std::optional<std::string> RefusalOfWords(std::span<char* const> argv);

// Writes "<name>: <why>" and the usage to standard error and ends the
// program with kExitUsage (platform/option_words.h) when RefusalOfWords
// finds a reason; returns otherwise. A mistyped --help must not go on to
// convert or edit a file.
void RefuseAnyWord(int argc, char** argv, const ProgramInfo& info);

}  // namespace zelm
