/*
 * Answers --help and --version and refuses stray words for small programs. The decisions are pure
 * functions on argv as a span. AnswerInfoOption and RefuseAnyWord wrap them, write the text and
 * end the process, returning only when there is nothing to act on.
 */
#include "platform/program_info.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/option_words.h"
#include "platform/version.h"

namespace zelm {

std::string_view PackageVersion() { return kPackageVersion; }

std::optional<std::string> InfoOptionText(std::span<char* const> argv,
                                          const ProgramInfo& info) {
  // Exactly one argument after the name is needed, so "--help GAME.ZIP" or an empty command line
  // gives nothing.
  if (argv.size() != 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--help") return std::string(info.usage);
  if (option == "--version") {
    return std::string(info.name) + " " + std::string(PackageVersion()) + "\n";
  }
  return std::nullopt;
}

void AnswerInfoOption(int argc, char** argv, const ProgramInfo& info) {
  if (argc < 0 || argv == nullptr) return;
  const std::optional<std::string> text =
      InfoOptionText(std::span<char* const>(argv, static_cast<size_t>(argc)), info);
  if (!text) return;
  // A reader that went away, or a full disk, must not look like success.
  const bool written = std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
  std::exit(written && std::fflush(stdout) == 0 ? 0 : 1);
}

std::optional<std::string> RefusalOfWords(std::span<char* const> argv) {
  std::vector<std::string> words;
  // Words stop at the first null pointer, as at argv's terminator.
  for (size_t i = 1; i < argv.size() && argv[i] != nullptr; ++i)
    words.emplace_back(argv[i]);
  // The option table is empty. Per the tests, --hepl comes back as an unknown option and "--help
  // x" as an error, while -h and plain words are operands.
  const OptionSplit split = SplitOptionWords(words, {});
  if (!split.error.empty()) return split.error;
  if (!split.operands.empty())
    return "unexpected word " + split.operands.front() + " (no arguments are taken)";
  return std::nullopt;
}

void RefuseAnyWord(int argc, char** argv, const ProgramInfo& info) {
  if (argc < 0 || argv == nullptr) return;
  const std::optional<std::string> why =
      RefusalOfWords(std::span<char* const>(argv, static_cast<size_t>(argc)));
  if (!why) return;
  const std::string text =
      std::string(info.name) + ": " + *why + "\n" + std::string(info.usage);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::exit(kExitUsage);
}

}  // namespace zelm
