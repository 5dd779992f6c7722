#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/program_runner.h"

namespace zelm {
namespace {

// C: and D: are mapped, every other letter is not; a drive-less path lies on
// the current drive, whose current directory is \CUR.
std::string FakeToHost(std::string_view dos) {
  std::string rest;
  std::string host;
  if (dos.size() >= 2 && dos[1] == ':') {
    char drive = dos[0];
    if (drive == 'C' || drive == 'c') {
      host = "/c";
    } else if (drive == 'D' || drive == 'd') {
      host = "/d";
    } else {
      return "";
    }
    rest = dos.substr(2);
  } else {
    host = "/cur";
    rest = dos;
  }
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return host + rest;
}

struct TailCase {
  std::string tail;
  std::vector<std::string> words;
};

TEST(SplitCommandTailTest, SplitsAtBlanksAndRewritesDosPaths) {
  const TailCase cases[] = {
      {"", {}},
      {" \t  ", {}},
      {"a b", {"a", "b"}},
      {" \t a \t\t b  ", {"a", "b"}},
      {"-v C:\\DL\\X.ZIP CON AUX", {"-v", "/c/DL/X.ZIP", "CON", "AUX"}},
      {"c -z -zC:\\X\\B.TXT", {"c", "-z", "-z/c/X/B.TXT"}},
      {"<C:\\BANNER.TXT", {"</c/BANNER.TXT"}},
      {"C:/X/Y d:\\w", {"/c/X/Y", "/d/w"}},
      {"Q:\\FOO\\BAR.ZIP", {"Q:\\FOO\\BAR.ZIP"}},  // unmapped drive passes as is
      {"\\WORK\\*.*", {"/cur/WORK/*.*"}},          // no globbing
      {"SUB\\FILE", {"SUB/cur/FILE"}},             // the path starts at the backslash
      {"x-D:\\Y", {"x-/d/Y"}},
      {"pre\\C:\\x", {"pre\\/c/x"}},  // a drive path is preferred to an earlier backslash
      {"1:\\x", {"1:/cur/x"}},        // "1:" is no drive
      {"C:X /tmp/x -d/y C:", {"C:X", "/tmp/x", "-d/y", "C:"}},  // no DOS path at all
      {"C:\\A B", {"/c/A", "B"}},
      {"A&B.ZIP $(X).ZIP ;rm -rf x `id` 'q' \"d\" |x *",
       {"A&B.ZIP", "$(X).ZIP", ";rm", "-rf", "x", "`id`", "'q'", "\"d\"", "|x", "*"}},
      {"C:\\DL\\A&B;`id`.ZIP", {"/c/DL/A&B;`id`.ZIP"}},
  };
  for (const TailCase& c : cases) {
    EXPECT_EQ(SplitCommandTail(c.tail, FakeToHost), c.words) << "tail: " << c.tail;
  }
}

TEST(SplitCommandTailTest, HandsOnlyThePathPartToTheMapping) {
  std::vector<std::string> asked;
  auto record = [&](std::string_view dos) {
    asked.emplace_back(dos);
    return std::string("/h");
  };
  EXPECT_EQ(SplitCommandTail("-zC:\\X\\B.TXT plain <\\IN", record),
            (std::vector<std::string>{"-z/h", "plain", "</h"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"C:\\X\\B.TXT", "\\IN"}));
}

}  // namespace
}  // namespace zelm
