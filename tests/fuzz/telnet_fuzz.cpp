// Received bytes through the telnet filter alone, with its replies read back
// from a socket pair. The stream is cut into blocks of at most 150 bytes at
// places the input chooses, as the main loop receives them, and then fed
// again one byte at a time from a fresh state: a command may be split
// anywhere, so both runs must give the same text and the same replies.
// Along the way the text of a block is never longer than the block, the
// command being collected stays inside its buffer, and a DONT is never
// answered with anything but WONT for the same option (an offer would start
// the peer's refusal over again). ASan and UBSan watch every buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/telnet.h"
#include "screen/screen.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/short_string.h"

namespace {

using corvane::fuzz::Check;

corvane::fuzz::ReplyPeer peer;

void CheckCommandLength() {
  const int length = corvane::telnetState.commandLength;
  Check(length >= 0 && length <= corvane::kCommandBufferSize);
}

// The settings the filter reads, from the first byte of the input, and a
// fresh screen and telnet state, so both runs start alike.
void StartRun(uint8_t options) {
  using namespace corvane;
  static const char* const kTerminalTypes[] = {"vt100", "ansi", "linux", "xterm-256color"};
  ResetScreen();
  ResetSettings();
  screen.TerminalTop = (options & 1) ? 1 : 2;
  SetWindow(1, screen.TerminalTop, 80, 25);
  settings.binaryMode = (options & 2) != 0;
  session.terminalType = kTerminalTypes[(options >> 2) % 4];
  ResetTelnetState();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return peer.Open() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  if (size == 0) return 0;
  const uint8_t options = data[0];

  // The received stream, cut where the length bytes say (1 to 150 bytes).
  std::string stream, blockText, blockReplies;
  StartRun(options);
  fuzz::ReceivedBlocks blocks(data, size);
  for (std::string_view received; blocks.Next(received);) {
    ShortString block(received);
    stream.append(received);
    ShortString text = TelnetFilter(block);
    Check(text.size() <= block.size());
    CheckCommandLength();
    blockText += text.str();
    peer.Drain(&blockReplies);
  }

  std::string byteText, byteReplies;
  StartRun(options);
  for (size_t i = 0; i < stream.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(stream[i]);
    const bool completesDont =
        telnetState.commandLength == 2 && telnetState.commandBuffer[1] == DONT;
    size_t before = 0;
    if (completesDont) {
      peer.Drain(&byteReplies);
      before = byteReplies.size();
    }
    ShortString text = TelnetFilter(ShortString(std::string_view(&stream[i], 1)));
    Check(text.size() <= 1);
    CheckCommandLength();
    byteText += text.str();
    // Reading back after every byte would cost a system call each; every
    // 150 bytes keeps the socket's buffer far from full all the same.
    if (completesDont || i % 150 == 149) peer.Drain(&byteReplies);
    if (completesDont) {
      const std::string reply = byteReplies.substr(before);
      Check(reply.empty() || reply == std::string{static_cast<char>(IAC), static_cast<char>(WONT),
                                                  static_cast<char>(c)});
    }
  }

  peer.Drain(&byteReplies);
  Check(byteText == blockText);
  Check(byteReplies == blockReplies);
  return 0;
}
