/*
 * Runs the tmux found on PATH against a private socket name, and passes the stored environment to
 * every command. Run and Read mark the server as used. End kills the server only after such a use,
 * then deletes the socket file tmux leaves under /tmp.
 */
#include "platform/testing/tmux_server.h"

#include <unistd.h>

#include "platform/testing/host_programs.h"

namespace zelm {

TmuxServer::TmuxServer(std::string name, std::vector<std::string> environment)
    : name_(std::move(name)),
      environment_(std::move(environment)),
      program_(FindHostProgram("tmux")) {}

bool TmuxServer::Installed() const {
  if (program_.empty()) return false;
  ProgramStart start;
  start.argv = {program_, "-V"};
  start.environment = environment_;
  return RunProgramToEnd(start) == 0;
}

std::vector<std::string> TmuxServer::Command(
    const std::vector<std::string>& words) const {
  // -L selects the socket name, and -f /dev/null keeps any tmux configuration out. The caller's
  // words follow: {"kill-server"} becomes tmux -L name -f /dev/null kill-server.
  std::vector<std::string> command = {program_, "-L", name_, "-f", "/dev/null"};
  command.insert(command.end(), words.begin(), words.end());
  return command;
}

int TmuxServer::Run(const std::vector<std::string>& words) {
  // Without tmux it returns -1 and used_ stays false, so End does nothing.
  if (program_.empty()) return -1;
  used_ = true;
  ProgramStart start;
  start.argv = Command(words);
  start.environment = environment_;
  return RunProgramToEnd(start);
}

ProgramRun TmuxServer::Read(const std::vector<std::string>& words) {
  if (program_.empty()) return {};
  used_ = true;
  return RunProgram(Command(words),
                    environment_.empty() ? EnvironmentWith({}, {}) : environment_, ".");
}

void TmuxServer::End() {
  if (!used_) return;
  used_ = false;
  Run({"kill-server"});
  // Run has just set used_ again, so it is cleared here; a second End then returns at once.
  used_ = false;
  unlink(("/tmp/tmux-" + std::to_string(getuid()) + "/" + name_).c_str());
}

}  // namespace zelm
