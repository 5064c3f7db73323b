#include "app/session_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "config/prompt_boxes.h"
#include "platform/whole_file.h"
#include "screen/status_bar.h"
#include "transfer/download_folder.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {

namespace {

// Large enough that a screenful of art is one write; small enough that a
// crash loses little. Anything gathered also goes out once a second.
constexpr size_t kFlushBytes = 32 * 1024;
constexpr uint64_t kFlushMillis = 1000;

// The file's name was shown when the capture began; the message box has
// room for the reason only.
void TellFailure(int error) {
  MessageBox(ShortString("Capture stopped: ") + FileErrorText(error));
}

}  // namespace

int SessionCapture::Flush() {
  // A file whose folder was removed still takes writes, into nowhere: that
  // is a failure like any other.
  struct stat info {};
  int error = fstat(descriptor_, &info) != 0 ? errno : info.st_nlink == 0 ? ENOENT : 0;
  if (error == 0) error = WriteAllBytes(descriptor_, pending_);
  pending_.clear();
  lastFlushMillis_ = clock_.MonotonicMillis();
  return error;
}

// Returns the first error of the last write or the close.
int SessionCapture::Close(bool showOnBar) {
  int error = Flush();
  if (close(descriptor_) != 0 && error == 0 && errno != EINTR) error = errno;
  descriptor_ = -1;
  pending_.clear();
  pending_.shrink_to_fit();
  if (showOnBar) statusBar_.ShowCaptureMarker(false);
  return error;
}

void SessionCapture::Start() {
  if (session.socket == 0) {
    MessageBox("Not connected: nothing to capture");
    return;
  }
  const std::string folder = DownloadFolder(settings.downloadPath.view());
  const ShortString name = CaptureFileName(session.dialHost, clock_.Now());
  int error = 0;
  if (!EnsureFolder(folder, error)) {
    MessageBox(ShortString("Cannot capture into the download folder: ") + FileErrorText(error));
    return;
  }
  const std::string path = folder + name.str();
  // Appending: a second capture in the same minute adds to the first.
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    MessageBox(ShortString("Cannot capture: ") + FileErrorText(errno));
    return;
  }
  descriptor_ = descriptor;
  name_ = name;
  pending_.reserve(kFlushBytes + 16 * 1024);
  lastFlushMillis_ = clock_.MonotonicMillis();
  statusBar_.ShowCaptureMarker(true);
  MessageBox(ShortString("Capturing to ") + name);
}

void SessionCapture::Toggle() {
  if (!Running()) {
    Start();
    return;
  }
  End();
}

void SessionCapture::Received(std::string_view boardText) {
  if (descriptor_ < 0 || boardText.empty()) return;
  pending_.append(boardText);
  if (pending_.size() < kFlushBytes && clock_.MonotonicMillis() - lastFlushMillis_ < kFlushMillis)
    return;
  if (int error = Flush(); error != 0) {
    Close(true);
    TellFailure(error);
  }
}

void SessionCapture::End() {
  if (!Running()) return;
  if (int error = Close(true); error != 0) {
    TellFailure(error);
    return;
  }
  MessageBox(ShortString("Capture saved to ") + name_);
}

void SessionCapture::EndQuietly() {
  if (Running()) Close(false);
}

ShortString CaptureFileName(const ShortString& host, const LocalTime& time) {
  std::string name;
  for (int i = 0; i < host.size(); ++i) {
    const uint8_t byte = host[i];
    const bool safe = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                      (byte == '.' && i > 0);
    name.push_back(safe ? static_cast<char>(byte) : '_');
  }
  if (name.empty()) name = "session";
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d%02d.ans", time.year, time.month,
                time.day, time.hour, time.minute);
  return ShortString(name + stamp);
}

}  // namespace corvane
