// A listening socket on loopback for tests of connects: a free port (or the
// one asked for), a backlog of -1 for a port nobody listens on (refused), and
// FillBacklog for a listener that answers no handshake (a silent host).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace corvane {

// A listening socket on 127.0.0.1 (or ::1) and a free port, or the port
// asked for.
class Listener {
 public:
  explicit Listener(int backlog = 8, int family = AF_INET, int port = 0) {
    fd_ = ::socket(family, SOCK_STREAM, 0);
    if (family == AF_INET6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_addr = in6addr_loopback;
      address.sin6_port = htons(static_cast<uint16_t>(port));
      EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      socklen_t length = sizeof address;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin6_port);
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(port));
      EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      socklen_t length = sizeof address;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin_port);
    }
    if (backlog >= 0) {
      EXPECT_EQ(listen(fd_, backlog), 0);
    }
  }
  ~Listener() {
    for (int filler : fillers_) close(filler);
    close(fd_);
  }
  int port() const { return port_; }
  int fd() const { return fd_; }

  // Connects until one connection stays pending: after that, the accept
  // queue is full and the listener answers no further handshake at all,
  // like a host that swallows every packet.
  bool FillBacklog() {
    for (int i = 0; i < 16; ++i) {
      int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      (void)connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(sock);
      pollfd entry{sock, POLLOUT, 0};
      if (poll(&entry, 1, 300) == 0) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace corvane
