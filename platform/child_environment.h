// The environment a child of the programs gets: the host's, with PATH and
// TMPDIR of the run's own making.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// The children's PATH: only absolute host directories, joined by ':'. A
// child runs in the work directory, full of what a stranger sent, so it
// must find no program there through an empty or relative element. A host
// PATH (`host_value`) keeps its absolute elements; one in DOS form (holding
// ';' or '\') is taken from `dos_path`, the programs' own cleaned list
// (';'-separated, absolute elements only), each element mapped to its host
// directory by `to_host` ("" when it has none: dropped).
std::string ChildPathValue(std::string_view host_value, std::string_view dos_path,
                           const std::function<std::string(std::string_view)>& to_host);

// `host_strings` with PATH set to `path` and TMPDIR to `tmpdir` (when not
// empty), each in place of any earlier entry of that name; everything else
// as it stands, in order.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& host_strings,
                                          const std::string& path,
                                          const std::string& tmpdir);

}  // namespace zelm
