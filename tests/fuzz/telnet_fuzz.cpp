// Received bytes through the telnet filter alone, with its replies read back
// from a socket pair. The stream is cut into blocks of at most 150 bytes at
// places the input chooses, as the main loop receives them, and then fed
// again one byte at a time from a fresh state: a command may be split
// anywhere, so both runs must give the same text and the same replies.
// Along the way the text of a block is never longer than the block, the
// command being collected stays inside its buffer, and a DONT is never
// answered with anything but WONT for the same option (an offer would start
// the peer's refusal over again). ASan and UBSan watch every buffer.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/telnet.h"
#include "screen/screen.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/short_string.h"

namespace {

int replyPeer = -1;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Appends every reply sent so far to replies.
void DrainReplies(std::string& replies) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(replyPeer, buffer, sizeof buffer)) > 0) {
    replies.append(buffer, static_cast<size_t>(n));
  }
}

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
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  corvane::session.socket = fds[0];
  replyPeer = fds[1];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  if (size == 0) return 0;
  const uint8_t options = data[0];

  // The received stream, cut where the length bytes say (1 to 150 bytes).
  std::string stream, blockText, blockReplies;
  StartRun(options);
  size_t pos = 1;
  while (pos < size) {
    size_t length = 1 + data[pos++] % 150;
    if (length > size - pos) length = size - pos;
    ShortString block(std::string_view(reinterpret_cast<const char*>(data + pos), length));
    stream.append(reinterpret_cast<const char*>(data + pos), length);
    pos += length;
    ShortString text = TelnetFilter(block);
    Check(text.size() <= block.size());
    CheckCommandLength();
    blockText += text.str();
    DrainReplies(blockReplies);
  }

  std::string byteText, byteReplies;
  StartRun(options);
  for (size_t i = 0; i < stream.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(stream[i]);
    const bool completesDont =
        telnetState.commandLength == 2 && telnetState.commandBuffer[1] == DONT;
    size_t before = 0;
    if (completesDont) {
      DrainReplies(byteReplies);
      before = byteReplies.size();
    }
    ShortString text = TelnetFilter(ShortString(std::string_view(&stream[i], 1)));
    Check(text.size() <= 1);
    CheckCommandLength();
    byteText += text.str();
    // Reading back after every byte would cost a system call each; every
    // 150 bytes keeps the socket's buffer far from full all the same.
    if (completesDont || i % 150 == 149) DrainReplies(byteReplies);
    if (completesDont) {
      const std::string reply = byteReplies.substr(before);
      Check(reply.empty() || reply == std::string{static_cast<char>(IAC), static_cast<char>(WONT),
                                                  static_cast<char>(c)});
    }
  }

  DrainReplies(byteReplies);
  Check(byteText == blockText);
  Check(byteReplies == blockReplies);
  return 0;
}
