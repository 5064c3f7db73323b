#include "transfer/ascii_upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "net/connection.h"
#include "net/sockets.h"
#include "util/session.h"

namespace corvane {

void AsciiUpload(const ShortString& path) {
  int fd = open(path.str().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  int sock = session.socket;
  char chunk[2048];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) got = 0;
    if (got > 0 && sock > 0 && !ConnectionSpeaksTelnet()) {
      ConnectionSend(std::string_view(chunk, static_cast<size_t>(got)));
    } else if (got > 0 && sock > 0) {
      // The socket's buffer is the only pacing.
      SendAllWaiting(sock, std::string_view(chunk, static_cast<size_t>(got)));
    }
    if (got < static_cast<ssize_t>(sizeof chunk)) break;
  }
  close(fd);
}

}  // namespace corvane
