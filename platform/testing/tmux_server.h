// A tmux server of a test's own, on a socket of its own, for the tests that
// drive a program on a real terminal (a pane) and read what it shows.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/child_process.h"

namespace zelm {

class TmuxServer {
 public:
  // A server on the socket `name` (in tmux's own directory), run by the
  // tmux on the test's PATH; none is started until a command starts one.
  // tmux, and so the server and its panes, get exactly `environment`, or
  // this process's own when it is empty.
  explicit TmuxServer(std::string name, std::vector<std::string> environment = {});
  ~TmuxServer() { End(); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Whether a tmux is there to run.
  bool Installed() const;

  // Runs tmux with `words` against this server: its exit status, or -1.
  // Standard output and error are /dev/null, since a server the command
  // starts keeps whatever it inherited open for good.
  int Run(const std::vector<std::string>& words);

  // The same for a command that starts no server, with what it writes on
  // standard output (a pane's text, say).
  ProgramRun Read(const std::vector<std::string>& words);

  // Ends the server, if one was asked for, and removes the socket it may
  // leave behind. Again is harmless.
  void End();

 private:
  std::vector<std::string> Command(const std::vector<std::string>& words) const;

  std::string name_;
  std::vector<std::string> environment_;
  std::string program_;  // "" when no tmux was found
  bool used_ = false;
};

}  // namespace zelm
