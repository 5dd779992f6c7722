// Drop files as Linux BBS packages write them into a node directory, with
// made-up values, for the tests of the caller's name and line.
#pragma once

#include <string>
#include <vector>

namespace zelm {

// DOOR.SYS in its 52-line layout: port, baud rate, parity, node, DTE rate,
// four toggles, then the caller's full name on line 10 (the alias is on 36).
inline std::vector<std::string> DoorSysLines(const std::string& full_name) {
  std::vector<std::string> lines = {
      "COM1:",    "38400", "8",        "1",           "38400",      "Y",         "Y",
      "Y",        "Y",     full_name,  "Springfield", "555-0100",   "555-0101",  "NOPE",
      "10",       "42",    "03/05/93", "3600",        "60",         "GR",        "24",
      "N",        "1,2,3", "1",        "01/01/99",    "7",          "Z",         "0",
      "0",        "0",     "999999",   "01/01/70",    "X:\\MAIN\\", "X:\\GEN\\", "Sysop",
      "jsmith",   "00:05", "Y",        "Y",           "Y",          "7",         "60",
      "01/01/93", "09:05", "09:00",    "9999",        "0",          "0",         "0",
      "None",     "0",     "0"};
  return lines;
}

// DOOR32.SYS, 11 lines: comm type, handle, baud rate, BBS name, record
// number, real name on line 6, alias on line 7, level, minutes, emulation,
// node.
inline std::vector<std::string> Door32SysLines(const std::string& real_name,
                                               const std::string& alias) {
  return {"2",  "5", "38400", "Linux BBS 3.21", "42", real_name, alias, "10",
          "60", "1", "1"};
}

// DORINFO1.DEF, 13 lines: BBS, sysop's first and last name, port, baud,
// network, the caller's first name on line 7 and last name on line 8 (empty
// for a caller known by one name), location, emulation, level, minutes and
// a fossil line.
inline std::vector<std::string> DorinfoLines(const std::string& first,
                                             const std::string& last) {
  return {"LINUX BBS", "SAM", "SYSOP", "COM1",        "38400 BAUD,N,8,1",
          "0",         first, last,    "Springfield", "1",
          "10",        "60",  "-1"};
}

}  // namespace zelm
