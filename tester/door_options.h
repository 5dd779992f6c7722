// zelmor's short form for doors: options before the configuration directory
// in place of the environment words a door line would otherwise need
// (/usr/bin/env ZELM_DRIVE_C=... ZELM_DROP_FILE=...), since BBS packages
// cut command lines short (Synchronet at 100 characters).
//
//   zelmor [--drive X=DIR]... [--drop FILE] [--port WHERE] [--env NAME=VALUE]...
//          CONFIGDIR UPLOAD...
//
// Only these words before argument 1 are door options; zelmor refuses any
// other word that begins with "--" there (a mistyped option must never be
// taken for the configuration directory).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelm {

struct DoorOptions {
  // "NAME=value" strings, exactly as the environment would carry them:
  // --drive C=/srv/bbs is ZELM_DRIVE_C=/srv/bbs, --drop F is ZELM_DROP_FILE=F.
  std::vector<std::string> environment_words;
  // --port: where the caller's line goes (stdout, fd:N or a path), for the
  // port address the configuration names.
  std::optional<std::string> port;
  size_t consumed = 0;  // the words taken from the front of the arguments
  std::string error;    // empty when the options were understood
};

DoorOptions ParseDoorOptions(const std::vector<std::string>& arguments);

// `strings` with each of `words` in place of the string of the same name,
// or added at the end.
std::vector<std::string> WithEnvironmentWords(std::vector<std::string> strings,
                                              const std::vector<std::string>& words);

// The environment word that maps port address `address` to `where`:
// ZELM_PORT_3F8=stdout.
std::string PortWord(uint16_t address, const std::string& where);

}  // namespace zelm
