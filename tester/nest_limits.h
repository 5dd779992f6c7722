// How far the tester looks into archives inside archives, as the sysop
// sets it in the environment.
#pragma once

#include <cstdint>

#include "platform/archive_examiner.h"
#include "platform/environment.h"

namespace zelm {

struct NestLimits {
  int depth = 8;                   // ZELM_NEST_DEPTH: archive levels inside the upload
  uint64_t bytes = 4096ull << 20;  // ZELM_NEST_MBYTES: what they unpack, in all
  uint64_t entries = 100000;       // ZELM_NEST_ENTRIES: their files, in all
  int64_t seconds = 600;           // ZELM_NEST_SECONDS: the whole look inside
};

// The limits from the environment; a value that is no plain number keeps
// the default.
NestLimits NestLimitsFrom(const Environment& environment);

// What the pipeline needs to look into nested archives.
struct NestedArchiveLook {
  ArchiveExaminer& examiner;
  NestLimits limits;
};

}  // namespace zelm
