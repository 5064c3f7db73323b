// Reading what the program put on the wire, from the test's end of a socket
// pair whose other end is session.socket.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <string>

namespace corvane {

// Every byte waiting on fd, waiting up to waitMillis for each further piece.
inline std::string DrainPeer(int fd, int waitMillis) {
  std::string bytes;
  char buffer[512];
  pollfd entry{fd, POLLIN, 0};
  while (poll(&entry, 1, waitMillis) > 0) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace corvane
