// What the fuzz targets share: a check that stops the run where an
// invariant breaks, the received stream cut into blocks as the main loop
// receives them, and a socket pair standing in for the connection so that
// the replies the code sends can be read back.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/connection.h"
#include "net/telnet_transport.h"
#include "util/session.h"

namespace corvane::fuzz {

// A trap rather than an abort: libFuzzer keeps the input either way, and the
// report points at the broken check.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The input after its first byte (which a target uses for its options), cut
// into blocks the way data arrives: each block is preceded by its length
// byte (1 to 150 bytes, as one receive) and the last one ends with the input.
class ReceivedBlocks {
 public:
  ReceivedBlocks(const uint8_t* data, size_t size)
      : data_(data), size_(size), pos_(size > 0 ? 1 : 0) {}

  // The next block, or false at the end of the input.
  bool Next(std::string_view& block) {
    if (pos_ >= size_) return false;
    size_t length = 1 + data_[pos_++] % 150;
    if (length > size_ - pos_) length = size_ - pos_;
    block = std::string_view(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
};

// The connection is a telnet transport over one end of a non-blocking
// socket pair; this is the other.
class ReplyPeer {
 public:
  // Installs the connection; false when no socket pair could be made.
  bool Open() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    connection.Install(std::make_unique<TelnetTransport>(fds[0]));
    fd_ = fds[1];
    return true;
  }

  // Reads every reply sent so far, so that the socket's buffer never fills;
  // appends them to replies when given.
  void Drain(std::string* replies = nullptr) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      if (replies) replies->append(buffer, static_cast<size_t>(n));
    }
  }

  // The connection the emulator's replies go out on.
  corvane::Connection connection;

 private:
  int fd_ = -1;
};

}  // namespace corvane::fuzz
