#include "net/telnet.h"

#include <cstring>
#include <string_view>

#include "net/byte_channel.h"
#include "net/connection.h"
#include "screen/screen.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {

using namespace std::string_view_literals;

TelnetState telnetState;

namespace {

// What the server hears when it asks: the emulation, the size of the
// terminal area, and whether binary is wanted.
TelnetIdentity SessionIdentity() {
  TelnetIdentity identity;
  identity.terminalType = session.terminalType.view();
  identity.columns = screen.OutputWindow.right;
  identity.rows = screen.OutputWindow.bottom - screen.TerminalTop + 1;
  identity.requestBinary = settings.binaryMode;
  return identity;
}

void EditScreen(uint8_t command) {
  if (command == EL) {
    ClearToLineEnd();
  } else if (command == EC) {
    WriteText("\b \b"sv);
  }
}

// A key waits for room like any send the user makes, and Esc gives it up.
void SendTyped(std::string_view text) {
  ConnectionSend(text, EscWhileSending);
}

void SendReplies(const std::string& replies) {
  if (!replies.empty()) ConnectionSendTelnetCommand(replies);
}

}  // namespace

void ResetTelnetState() {
  telnetState = TelnetState{};
  telnetState.localOptions = kOptionEcho;
}

bool LocalEchoOn() {
  return (telnetState.remoteOptions & kOptionEcho) == 0;
}

ShortString TelnetFilter(const ShortString& block) {
  if (block.empty()) {
    telnetState.commandLength = 0;
    return ShortString();
  }
  uint8_t bytes[256];
  const size_t count = static_cast<size_t>(block.size());
  std::memcpy(bytes, block.view().data(), count);
  TelnetDecoder decoder{telnetState, SessionIdentity(), TelnetNulRule::kDropAll, EditScreen};
  std::string replies;
  const size_t text = decoder.Decode(bytes, count, bytes, replies);
  SendReplies(replies);
  return ShortString(std::string_view(reinterpret_cast<const char*>(bytes), text));
}

size_t TelnetFilterStream(uint8_t* bytes, size_t count) {
  TelnetDecoder decoder{telnetState, SessionIdentity(), TelnetNulRule::kDropStuffedOnly, nullptr};
  std::string replies;
  const size_t data = decoder.Decode(bytes, count, bytes, replies);
  SendReplies(replies);
  return data;
}

void PrepareTransferBinary() {
  // A request the server has not answered is not repeated: a server that
  // never answers would hear it at every transfer. One it refused is asked
  // again at the next transfer; that is a new request, never an answer to
  // the refusal, so the two sides cannot bounce requests off each other.
  if (((telnetState.remoteOptions | telnetState.remoteRequests) & kOptionBinary) == 0) {
    ConnectionSendTelnetCommand(TelnetOptionCommand(DO, TELOPT_BINARY));
    telnetState.remoteRequests |= kOptionBinary;
  }
  if (((telnetState.localOptions | telnetState.localRequests) & kOptionBinary) == 0) {
    ConnectionSendTelnetCommand(TelnetOptionCommand(WILL, TELOPT_BINARY));
    telnetState.localRequests |= kOptionBinary;
  }
  // Binary counts only once the server's WILL BINARY has come; the decoder
  // stops dropping at the point in the stream where it does.
  telnetState.serverStuffsCrNul = (telnetState.remoteOptions & kOptionBinary) == 0;
  telnetState.lastDataWasCr = false;
}

void TelnetSendKey(uint8_t ch) {
  const char byte = static_cast<char>(ch);
  if (ConnectionOpen() && !ConnectionSpeaksTelnet()) {
    // The far side's terminal echoes and maps line ends itself.
    SendTyped(std::string_view(&byte, 1));
    return;
  }
  switch (ch) {
    case 10:
      SendTyped(std::string_view(&byte, 1));
      break;
    case 13:
      if (LocalEchoOn()) {
        SendTyped("\r\n"sv);
        WriteLine();
      } else {
        SendTyped("\r"sv);
      }
      break;
    default:
      // The connection doubles a 255 itself.
      SendTyped(std::string_view(&byte, 1));
      if (LocalEchoOn()) WriteText(std::string_view(&byte, 1));
      break;
  }
}

}  // namespace corvane
