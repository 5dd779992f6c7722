// The archive examiner on the host: files read with plain reads and
// mappings, directories listed without following links, archive headers
// read by the readers of platform/ and by libarchive (headers only: nothing
// is written anywhere).
#pragma once

#include "platform/archive_examiner.h"

namespace zelm {

class PosixArchiveExaminer : public ArchiveExaminer {
 public:
  bool ReadBytes(const std::string& host_path, uint64_t offset, size_t count,
                 std::string* bytes, uint64_t* size) override;
  bool ListFiles(const std::string& host_dir, bool with_sizes,
                 std::vector<TreeFile>* files) override;
  ArchiveFacts Inspect(const std::string& host_path, ArchiveFormat format) override;
  bool CopyTail(const std::string& from, uint64_t offset, const std::string& to) override;
};

}  // namespace zelm
