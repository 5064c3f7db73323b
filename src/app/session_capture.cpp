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

struct Capture {
  int descriptor = -1;
  ShortString name;  // without the folder, for the messages
  std::string pending;
  uint64_t lastFlushMillis = 0;
};

Capture capture;

int Flush() {
  // A file whose folder was removed still takes writes, into nowhere: that
  // is a failure like any other.
  struct stat info {};
  int error = fstat(capture.descriptor, &info) != 0 ? errno : info.st_nlink == 0 ? ENOENT : 0;
  if (error == 0) error = WriteAllBytes(capture.descriptor, capture.pending);
  capture.pending.clear();
  capture.lastFlushMillis = CurrentClock().MonotonicMillis();
  return error;
}

// Closes the file whatever happened; returns the first error of the last
// write or the close. The bar's marker goes down with it, unless there is
// no bar to tell (the way out of the program).
int Close(StatusBar* statusBar) {
  int error = Flush();
  if (close(capture.descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
  capture.descriptor = -1;
  capture.pending.clear();
  capture.pending.shrink_to_fit();
  if (statusBar != nullptr) statusBar->ShowCaptureMarker(false);
  return error;
}

// The file's name was shown when the capture began; the message box has
// room for the reason only.
void TellFailure(int error) {
  MessageBox(ShortString("Capture stopped: ") + FileErrorText(error));
}

void Start(StatusBar& statusBar) {
  if (session.socket == 0) {
    MessageBox("Not connected: nothing to capture");
    return;
  }
  const std::string folder = DownloadFolder(settings.downloadPath.view());
  const ShortString name = CaptureFileName(session.dialHost, CurrentClock().Now());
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
  capture.descriptor = descriptor;
  capture.name = name;
  capture.pending.reserve(kFlushBytes + 16 * 1024);
  capture.lastFlushMillis = CurrentClock().MonotonicMillis();
  statusBar.ShowCaptureMarker(true);
  MessageBox(ShortString("Capturing to ") + name);
}

}  // namespace

void ToggleCapture(StatusBar& statusBar) {
  if (!CaptureRunning()) {
    Start(statusBar);
    return;
  }
  EndCapture(statusBar);
}

void CaptureReceived(StatusBar& statusBar, std::string_view boardText) {
  if (capture.descriptor < 0 || boardText.empty()) return;
  capture.pending.append(boardText);
  if (capture.pending.size() < kFlushBytes &&
      CurrentClock().MonotonicMillis() - capture.lastFlushMillis < kFlushMillis)
    return;
  if (int error = Flush(); error != 0) {
    Close(&statusBar);
    TellFailure(error);
  }
}

void EndCapture(StatusBar& statusBar) {
  if (!CaptureRunning()) return;
  if (int error = Close(&statusBar); error != 0) {
    TellFailure(error);
    return;
  }
  MessageBox(ShortString("Capture saved to ") + capture.name);
}

void EndCaptureQuietly() {
  if (CaptureRunning()) Close(nullptr);
}

bool CaptureRunning() {
  return capture.descriptor >= 0;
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
