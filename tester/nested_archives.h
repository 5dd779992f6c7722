// Looking inside everything an upload holds: archives inside archives and
// archives behind a self-extractor's program are unpacked in turn, each
// into a directory beside it, before the work tree is scanned. What cannot
// be looked into fails the upload as an archive problem.
#pragma once

#include "tester/tester_state.h"

namespace zelm {

// After the configured extraction: unpacks the archives the work tree
// holds, level by level. On a problem the verdict says why, the log and
// the report have a line about it, and LastResult is not 0, so the archive
// failure path follows. Does nothing when the extraction already failed.
void LookInsideUnpacked(Tester& t);

// Whether the upload's bytes show an archive, or a program with an archive
// behind its load image (reads the first bytes only).
bool UploadShowsArchive(Tester& t);

// For an upload no slot takes whose bytes show an archive: unpacks it into
// the work directory by what it is, then looks inside as above. Sets
// LastResult like ExtractArchive.
void ExtractByContent(Tester& t);

}  // namespace zelm
