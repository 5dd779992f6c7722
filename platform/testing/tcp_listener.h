// A listener on 127.0.0.1 that nobody serves, for tests of what a child may
// reach: a connect succeeds or is refused by the sandbox, nothing else, and
// whether one was made is seen by accepting without waiting.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelm::testing {

class TcpListener {
 public:
  TcpListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~TcpListener() { close(fd_); }
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // 0 when no port could be had.
  int port() const { return port_; }
  bool Connected() const {
    const int taken = accept(fd_, nullptr, nullptr);
    if (taken < 0) return false;
    close(taken);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace zelm::testing
