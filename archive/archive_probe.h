// What a file's bytes say it is: an archive of some kind, a program with an
// archive behind it, a piece of a multi-volume set. Pure functions over the
// bytes, so that the rules can be tested on tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zelm {

enum class ArchiveFormat {
  kNone,
  kZip,
  kZipSegment,  // a piece of a split or spanned ZIP (PK 07 08 at its start)
  kRar4,
  kRar5,
  kSevenZip,
  kCab,
  kLzh,
  kArj,
  kArc,
  kTar,
  kGzip,
  kBzip2,
  kXz,
  kZstd,
};

// Enough of a file's start for SniffArchive and MzImageEnd.
inline constexpr size_t kSniffBytes = 300;

// The kind the first bytes show, by signature alone (never by name). ARC,
// whose mark is a single byte, is taken only with a first header that
// holds: a known method and a name of printable characters ended by a NUL.
ArchiveFormat SniffArchive(std::string_view head);

// The kinds a DOS self-extractor carries behind its program.
bool CanFollowProgram(ArchiveFormat format);

// Where a DOS program's load image ends, from the MZ header (pages of 512
// bytes, the last one partly used); nothing for bytes that are no MZ
// program.
std::optional<uint64_t> MzImageEnd(std::string_view head);

// A Windows program keeps its DOS program as a stub: the stub's MZ header
// (at 3Ch) names where the PE header starts. Nothing for a DOS program.
std::optional<uint64_t> PeHeaderOffset(std::string_view head);
// Bytes read from the PE header's offset on: enough for its file header
// and its section table.
inline constexpr size_t kPeHeaderBytes = 4096;
// Where a Windows program's sections end, after which a self-extractor
// keeps its archive; nothing when `headers` hold no whole PE section table.
std::optional<uint64_t> PeSectionsEnd(std::string_view headers);

// The suffix an archiver of that kind is configured under ("ZIP", "ARJ",
// "LZH", "ARC"), or "" for kinds no slot names.
std::string_view SlotSuffixOf(ArchiveFormat format);
// A short name of the kind for messages: "ZIP", "RAR", "7z", "CAB", ...
std::string_view FormatName(ArchiveFormat format);

// Whether the archive in `bytes` (the whole file, starting with the
// signature) belongs to a set of volumes, as its own headers say: the end
// record of a split ZIP names another disk; a RAR's main header, a CAB's
// header and ARJ's main or first file header carry their volume flags.
bool IsVolumePiece(ArchiveFormat format, std::string_view bytes);

// A 7z archive whose closing header lies beyond its bytes: the first piece
// of a split set (GAME.7Z.001), or one cut short.
bool SevenZipCutShort(std::string_view bytes);

// ARJ's file headers, from the main header at the start of `bytes`.
struct ArjWalk {
  bool reaches_end = false;  // the end header lies within the bytes
  bool garbled = false;      // some entry has a password
  uint64_t size = 0;         // the entries' sizes added up
};
ArjWalk WalkArj(std::string_view bytes);

}  // namespace zelm
