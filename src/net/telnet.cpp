#include "net/telnet.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "net/connection.h"
#include "net/sockets.h"
#include "screen/screen.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {

using namespace std::string_view_literals;

TelnetState telnetState;

namespace {

constexpr uint8_t kIs = 0;

// Byte at a 1-based position of the command being collected.
uint8_t& At(int position) {
  return telnetState.commandBuffer[position - 1];
}

void Send(std::initializer_list<uint8_t> bytes) {
  ConnectionSend(std::string_view(reinterpret_cast<const char*>(std::data(bytes)), bytes.size()));
}

void SendCollected(int count) {
  ConnectionSend(std::string_view(reinterpret_cast<const char*>(telnetState.commandBuffer), count));
}

// Replies with the three received bytes, the command byte replaced.
void Answer(uint8_t command) {
  Send({IAC, command, At(3)});
}

void SendWindowSize() {
  int width = screen.OutputWindow.right;
  int height = screen.OutputWindow.bottom - screen.TerminalTop + 1;
  Send({IAC, WILL, TELOPT_NAWS, IAC, SB, TELOPT_NAWS, 0, static_cast<uint8_t>(width), 0,
        static_cast<uint8_t>(height), IAC, SE});
}

void HandleOption(uint8_t command, uint8_t option) {
  switch (option) {
    case TELOPT_BINARY:
      ApplyOptionCommand(kOptionBinary);
      break;
    case TELOPT_ECHO:
      ApplyOptionCommand(kOptionEcho);
      break;
    case TELOPT_TTYPE:
      ApplyOptionCommand(kOptionTerminalType);
      break;
    // These two are offered to any other command, but a DONT is a refusal
    // and gets WONT: offering again would only draw the next DONT, and a
    // peer that keeps refusing would never hear the end of it. The window
    // size is not sent to a peer that has just said it does not want it.
    case TELOPT_SGA:
      Send({IAC, command == DONT ? WONT : WILL, TELOPT_SGA});
      break;
    case TELOPT_NAWS:
      if (command == DONT) {
        Send({IAC, WONT, TELOPT_NAWS});
      } else {
        SendWindowSize();
      }
      break;
    case TELOPT_LINEMODE:
      telnetState.localOptions |= kOptionLinemode;
      break;
    default:
      if (command == WILL) {
        Answer(DONT);
      } else if (command == DO || command == DONT) {
        Answer(WONT);
      }
      break;
  }
}

void HandleSubnegotiation() {
  const int length = telnetState.commandLength;
  // Called after every byte, so only the newest pair can be the first IAC SE.
  if (length < 4 || At(length - 1) != IAC || At(length) != SE) return;
  if (At(3) == TELOPT_TTYPE) {
    if (At(4) == kIs) {
      telnetState.commandLength = 0;
      return;
    }
    ShortString reply;
    reply.push_back(IAC);
    reply.push_back(SB);
    reply.push_back(TELOPT_TTYPE);
    reply.push_back(kIs);
    reply.append(session.terminalType);
    reply.push_back(IAC);
    reply.push_back(SE);
    ConnectionSend(reply.view());
  } else {
    At(4) = kIs;
    SendCollected(length);
  }
  telnetState.commandLength = 0;
  if (settings.binaryMode) Send({IAC, WILL, TELOPT_BINARY, IAC, DO, TELOPT_BINARY});
}

}  // namespace

void ResetTelnetState() {
  telnetState.commandLength = 0;
  telnetState.localOptions = kOptionEcho;
  telnetState.remoteOptions = 0;
  std::memset(telnetState.commandBuffer, 0, sizeof telnetState.commandBuffer);
}

bool LocalEchoOn() {
  return (telnetState.remoteOptions & kOptionEcho) == 0;
}

ShortString TelnetFilter(const ShortString& block) {
  ShortString output;
  if (block.empty()) {
    telnetState.commandLength = 0;
    return output;
  }
  for (int i = 0; i < block.size(); ++i) {
    uint8_t c = block[i];
    if (telnetState.commandLength >= kCommandBufferSize) {
      // Only an unterminated subnegotiation gets this long: drop it and read
      // on as text rather than write past the buffer.
      telnetState.commandLength = 0;
    }
    if (telnetState.commandLength > 0) {
      ++telnetState.commandLength;
      At(telnetState.commandLength) = c;
      HandleTelnetCommand(output);
    } else if (c == IAC) {
      telnetState.commandLength = 1;
      At(1) = IAC;
    } else if (c != 0) {
      output.push_back(c);
    }
  }
  return output;
}

void HandleTelnetCommand(ShortString& output) {
  const int length = telnetState.commandLength;
  if (length < 2) return;
  const uint8_t command = At(2);
  switch (command) {
    case DO:
    case DONT:
    case WILL:
    case WONT:
      if (length < 3) return;
      HandleOption(command, At(3));
      telnetState.commandLength = 0;
      return;
    case SB:
      if (length < 3) return;
      HandleSubnegotiation();
      return;
    case EL:
      ClearToLineEnd();
      break;
    case EC:
      WriteText("\b \b"sv);
      break;
    case AYT:
      ConnectionSend("[yes]"sv);
      break;
    case IAC:
      output.push_back(IAC);
      break;
    default:
      break;  // NOP, data mark, break, GA, a lone SE, ...
  }
  telnetState.commandLength = 0;
}

void ApplyOptionCommand(uint8_t bit) {
  switch (At(2)) {
    case DO:
      telnetState.localOptions |= bit;
      Answer(WILL);
      break;
    case DONT:
      telnetState.localOptions &= static_cast<uint8_t>(~bit);
      Answer(WONT);
      break;
    case WILL:
      telnetState.remoteOptions |= bit;
      if (At(3) == TELOPT_ECHO) Answer(DO);
      break;
    case WONT:
      telnetState.remoteOptions &= static_cast<uint8_t>(~bit);
      break;
    default:
      break;
  }
}

void TelnetSendKey(uint8_t ch) {
  const char byte = static_cast<char>(ch);
  if (session.socket > 0 && !ConnectionSpeaksTelnet()) {
    // The far side's terminal echoes and maps line ends itself.
    ConnectionSend(std::string_view(&byte, 1));
    return;
  }
  switch (ch) {
    case 10:
      ConnectionSend(std::string_view(&byte, 1));
      break;
    case 13:
      if (LocalEchoOn()) {
        ConnectionSend("\r\n"sv);
        WriteLine();
      } else {
        ConnectionSend("\r"sv);
      }
      break;
    default:
      if (ch == IAC) {
        Send({IAC, IAC});
      } else {
        ConnectionSend(std::string_view(&byte, 1));
      }
      if (LocalEchoOn()) WriteText(std::string_view(&byte, 1));
      break;
  }
}

}  // namespace corvane
