#include "transfer/ascii_upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "net/connection.h"

namespace corvane {

void AsciiUpload(Connection& connection, const ShortString& path) {
  int fd = open(path.str().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char chunk[2048];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) got = 0;
    // The connection's room is the only pacing; a failed or cancelled send
    // ends the upload, as the rest could only arrive with a hole in it.
    if (got > 0 && !connection.SendUnlessEsc(std::string_view(chunk, static_cast<size_t>(got))))
      break;
    if (got < static_cast<ssize_t>(sizeof chunk)) break;
  }
  close(fd);
}

}  // namespace corvane
