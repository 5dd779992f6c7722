#include "platform/testing/tmux_server.h"

#include <unistd.h>

#include "platform/testing/host_programs.h"

namespace zelm {

TmuxServer::TmuxServer(std::string name)
    : name_(std::move(name)), program_(FindHostProgram("tmux")) {}

bool TmuxServer::Installed() const {
  if (program_.empty()) return false;
  ProgramStart start;
  start.argv = {program_, "-V"};
  return RunProgramToEnd(start) == 0;
}

std::vector<std::string> TmuxServer::Command(
    const std::vector<std::string>& words) const {
  std::vector<std::string> command = {program_, "-L", name_, "-f", "/dev/null"};
  command.insert(command.end(), words.begin(), words.end());
  return command;
}

int TmuxServer::Run(const std::vector<std::string>& words) {
  if (program_.empty()) return -1;
  used_ = true;
  ProgramStart start;
  start.argv = Command(words);
  return RunProgramToEnd(start);
}

ProgramRun TmuxServer::Read(const std::vector<std::string>& words) {
  if (program_.empty()) return {};
  used_ = true;
  return RunProgram(Command(words), EnvironmentWith({}, {}), ".");
}

void TmuxServer::End() {
  if (!used_) return;
  used_ = false;
  Run({"kill-server"});
  used_ = false;
  unlink(("/tmp/tmux-" + std::to_string(getuid()) + "/" + name_).c_str());
}

}  // namespace zelm
