#include "platform/child_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelm {
namespace {

// C: is /srv/bbs, D: is unmapped.
std::string ToHost(std::string_view dos_path) {
  if (dos_path.size() < 3 || dos_path.substr(0, 2) != "C:") return "";
  std::string host = "/srv/bbs";
  for (char c : dos_path.substr(2)) host += c == '\\' ? '/' : c;
  if (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

TEST(ChildPathValueTest, OnlyAbsoluteHostDirectoriesRemain) {
  struct Case {
    std::string host_value, dos_path, expected;
  };
  const std::vector<Case> cases = {
      // A host PATH keeps its absolute elements only.
      {"/usr/bin:/bin", "", "/usr/bin:/bin"},
      {".:/usr/bin", "", "/usr/bin"},
      {"/usr/bin::/bin", "", "/usr/bin:/bin"},
      {"/usr/bin:", "", "/usr/bin"},
      {"bin:/usr/bin:./x", "", "/usr/bin"},
      {"", "", ""},
      // A DOS-form PATH comes from the cleaned DOS list, in host form.
      {"C:\\BIN;.", "C:\\BIN;C:\\USR\\BIN", "/srv/bbs/BIN:/srv/bbs/USR/BIN"},
      {"x;", ";;C:\\BIN;", "/srv/bbs/BIN"},         // empty elements
      {"x;", "D:\\TOOLS;C:\\BIN", "/srv/bbs/BIN"},  // on no drive
      {"x;", "C:\\A:B;C:\\BIN", "/srv/bbs/BIN"},    // ':' would split it
      {"x\\", "C:\\BIN\\", "/srv/bbs/BIN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChildPathValue(c.host_value, c.dos_path, ToHost), c.expected)
        << c.host_value << " / " << c.dos_path;
  }
}

TEST(ChildEnvironmentTest, PathAndTmpdirReplacedTheRestKept) {
  const std::vector<std::string> host = {"HOME=/root", "PATH=.:/usr/bin:", "TMPDIR=/tmp",
                                         "PATHX=keep", "LANG=C"};
  EXPECT_EQ(ChildEnvironment(host, "/usr/bin", "/tmp/zelmor-tmp-1"),
            (std::vector<std::string>{"HOME=/root", "PATHX=keep", "LANG=C",
                                      "PATH=/usr/bin", "TMPDIR=/tmp/zelmor-tmp-1"}));
  // Without a private directory the host's TMPDIR stays.
  EXPECT_EQ(ChildEnvironment(host, "", ""),
            (std::vector<std::string>{"HOME=/root", "TMPDIR=/tmp", "PATHX=keep", "LANG=C",
                                      "PATH="}));
}

}  // namespace
}  // namespace zelm
