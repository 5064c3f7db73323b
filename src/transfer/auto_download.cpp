#include "transfer/auto_download.h"

#include <string_view>

#include "net/byte_channel.h"
#include "platform/clock.h"
#include "screen/screen.h"
#include "transfer/run_transfer.h"
#include "transfer/transfer_summary.h"
#include "transfer/upload_prompt.h"
#include "transfer/zmodem_link.h"
#include "util/settings.h"

namespace corvane {

namespace {

// Hands the text before the start to showBefore and keeps the rest.
void SplitAtStart(ShortString& block, BoardTextProc showBefore) {
  const int start = ZmodemStartOffset(block);
  if (showBefore != nullptr) showBefore(ShortString(block.view().substr(0, start)));
  block = ShortString(block.view().substr(static_cast<size_t>(start)));
}

}  // namespace

bool ZmodemDetect(ShortString& block, BoardTextProc showBefore) {
  std::string_view bytes = block.view();
  size_t start = bytes.find(static_cast<char>(CAN));
  if (start == std::string_view::npos) return false;
  ShortString s(bytes.substr(start, 4));
  // The rest of a start split across receives: at most nine empty polls.
  for (int idle = 1; s.size() < 4 && idle < 10;) {
    if (ChannelCharReady()) {
      uint8_t byte = 0;
      if (ChannelReadByte(byte) == 1) {
        s.push_back(byte);
        block.push_back(byte);
      } else {
        // A close or an error: nothing more will come.
        break;
      }
    } else {
      CurrentClock().SleepMillis(10);
      ++idle;
    }
  }
  if (s == std::string_view("\x18"
                            "B00",
                            4)) {
    SplitAtStart(block, showBefore);
    SaveScreen(1);
    SetWindow(1, screen.TerminalTop, 80, 25);
    if (transfersEnabled)
      RunDownload(TransferConnection(), nominalLineSpeed, settings.downloadPath.str());
    SetWindow(1, screen.TerminalTop, 80, 25);
    RestoreScreen(1);
    if (transfersEnabled) ReportTransfer();
    return true;
  }
  if (s == std::string_view("\x18"
                            "B01",
                            4)) {
    SplitAtStart(block, showBefore);
    UploadPrompt(true);
    return true;
  }
  return false;
}

int ZmodemStartOffset(const ShortString& block) {
  std::string_view bytes = block.view();
  size_t start = bytes.find(static_cast<char>(CAN));
  if (start == std::string_view::npos) return block.size();
  while (start > 0 && bytes[start - 1] == ZPAD) --start;
  return static_cast<int>(start);
}

}  // namespace corvane
