// The command lines the documentation tells a sysop to enter must fit what
// each package keeps: Synchronet cuts its command lines at 100 characters
// (LEN_CMD, src/sbbs3/sbbsdefs.h), WWIV's chain editor takes 79
// (bbs/chnedit.cpp). A longer line fails on the board in odd ways
// ("/usr/bin/env: '/usr/local/': Permission denied").
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/host_files.h"

namespace zelm {
namespace {

struct Limit {
  std::string package;  // as the section heading names it
  std::string kind;     // which field of the package
  size_t characters;
};
const Limit kLimits[] = {
    {"Synchronet", "command line", 100},
    {"WWIV", "chain", 79},
};

struct Documented {
  std::string file, package, kind, line;
};

std::string SourcePath(const std::string& relative) {
  const char* dir = std::getenv("ZELM_SOURCE_DIR");
  return std::string(dir != nullptr ? dir : ZELM_SOURCE_DIR) + "/" + relative;
}

std::string PackageOf(const std::string& heading) {
  for (const char* package : {"Synchronet", "WWIV", "Mystic", "Maximus", "ENiGMA"}) {
    if (heading.find(package) != std::string::npos) return package;
  }
  return "";
}

// The text between the first pair of backquotes after `from`.
std::string Quoted(const std::string& line, size_t from) {
  const size_t open = line.find('`', from);
  const size_t close = open == std::string::npos ? open : line.find('`', open + 1);
  if (close == std::string::npos) return "";
  return line.substr(open + 1, close - open - 1);
}

// Every command line a page gives for a package's field: a table row of
// the field "Command Line" or WWIV's chain "Filename", and an indented line
// that starts one of our programs with the package's placeholders (%f).
std::vector<Documented> CommandLines(const std::string& file) {
  std::vector<Documented> found;
  std::istringstream text(ReadHostFile(SourcePath(file)));
  std::string line, package;
  while (std::getline(text, line)) {
    if (line.rfind("## ", 0) == 0 || line.rfind("### ", 0) == 0) {
      package = PackageOf(line);
      continue;
    }
    if (package.empty()) continue;
    if (line.rfind("| Command Line |", 0) == 0) {
      found.push_back({file, package, "command line", Quoted(line, 15)});
    } else if (line.rfind("| Filename (the command line) |", 0) == 0) {
      found.push_back({file, package, "chain", Quoted(line, 30)});
    } else if (line.rfind("    /usr/bin/zelm", 0) == 0 &&
               line.find('%') != std::string::npos) {
      found.push_back({file, package, "command line", line.substr(4)});
    }
  }
  return found;
}

TEST(DocumentedCommandLines, FitWhatEachPackageKeeps) {
  size_t checked_synchronet = 0, checked_wwiv = 0;
  for (const char* file : {"docs/bbs-hooks.md", "docs/running-zelmor.md"}) {
    for (const Documented& d : CommandLines(file)) {
      for (const Limit& limit : kLimits) {
        if (limit.package != d.package || limit.kind != d.kind) continue;
        EXPECT_LE(d.line.size(), limit.characters)
            << d.file << ", " << d.package << " " << d.kind << ": " << d.line;
        (d.package == "Synchronet" ? checked_synchronet : checked_wwiv) += 1;
      }
    }
  }
  // The testable-file line, its shell form, and the door line; the chain.
  EXPECT_GE(checked_synchronet, 3u);
  EXPECT_GE(checked_wwiv, 1u);
}

// The reader itself, on lines as the pages write them.
TEST(DocumentedCommandLines, FindsTheFieldsOfTheTables) {
  EXPECT_EQ(Quoted("| Command Line | `/usr/bin/zelmcheck %f` |", 15),
            "/usr/bin/zelmcheck %f");
  EXPECT_EQ(Quoted("| Command Line | no quotes |", 15), "");
  EXPECT_EQ(PackageOf("### Synchronet"), "Synchronet");
  EXPECT_EQ(PackageOf("## A clamd for the machine"), "");
}

}  // namespace
}  // namespace zelm
