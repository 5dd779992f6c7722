/*
 * Builds a child's PATH and environment: ChildPathValue picks the host or the DOS list and keeps
 * only absolute host directories, and ChildEnvironment drops the host's PATH (and TMPDIR when a
 * new one is given) and appends the new values at the end.
 */
#include "platform/child_environment.h"

namespace zelm {
namespace {

// True only for "name=...", so "PATHX=keep" does not name PATH.
bool Names(const std::string& entry, std::string_view name) {
  return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
         entry[name.size()] == '=';
}

}  // namespace

std::string ChildPathValue(std::string_view host_value, std::string_view dos_path,
                           const std::function<std::string(std::string_view)>& to_host) {
  // A ';' or '\' anywhere marks DOS form; then host_value is not split at all, only dos_path is.
  const bool dos_form = host_value.find_first_of(";\\") != std::string_view::npos;
  const std::string_view list = dos_form ? dos_path : host_value;
  const char separator = dos_form ? ';' : ':';
  std::string path;
  size_t start = 0;
  // The <= lets a trailing separator yield a final empty element, which is skipped: "/usr/bin:"
  // gives "/usr/bin", then start 9 equals the size, an empty element, and start 10 ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view element = list.substr(start, end - start);
    start = end + 1;
    if (element.empty()) continue;
    const std::string host = dos_form ? to_host(element) : std::string(element);
    // Only absolute host directories; a ':' would split the element in two.
    if (host.empty() || host[0] != '/' || host.find(':') != std::string::npos) continue;
    if (!path.empty()) path += ':';
    path += host;
  }
  return path;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& host_strings,
                                          const std::string& path,
                                          const std::string& tmpdir) {
  std::vector<std::string> strings;
  // Room for the PATH and TMPDIR entries appended after the kept ones.
  strings.reserve(host_strings.size() + 2);
  for (const std::string& entry : host_strings) {
    if (Names(entry, "PATH")) continue;
    if (!tmpdir.empty() && Names(entry, "TMPDIR")) continue;
    strings.push_back(entry);
  }
  strings.push_back("PATH=" + path);
  if (!tmpdir.empty()) strings.push_back("TMPDIR=" + tmpdir);
  return strings;
}

}  // namespace zelm
