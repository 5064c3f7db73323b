#include "phonebook/dialer.h"

#include "net/byte_channel.h"
#include "net/sockets.h"
#include "net/telnet.h"
#include "platform/clock.h"
#include "screen/keyboard.h"
#include "screen/line_field.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

void ParseHostPort(ShortString text, ShortString& host, int32_t& port) {
  text = Trim(text);
  constexpr std::string_view kScheme = "telnet://";
  if (text.size() >= static_cast<int>(kScheme.size()) &&
      SameText(ShortString(text.view().substr(0, kScheme.size())), ShortString(kScheme))) {
    text = ShortString(text.view().substr(kScheme.size()));
  }
  ReplaceChar(text, ':', ' ');
  while (!text.empty() && text[text.size() - 1] == '/') text.pop_back();
  host = CutToken(text, ' ');
  port = StrToIntOrZero(Trim(text));
}

const char* ConnectResultText(uint8_t result) {
  switch (result) {
    case kSocketFailed:
      return "socket() failed";
    case kUnresolvable:
      return "Unable to resolve hostname";
    case kNetworkUnreachable:
      return "Network Unreachable";
    case kTimedOut:
      return "Connection Timed Out";
    case kRefused:
      return "Connection Refused";
    case kHostUnreachable:
      return "Host Unreachable";
    default:
      return "Can not Connect";
  }
}

// A plain one-line dialer: the connect window with its elapsed counter comes
// with the phonebook.
bool CallHost(const ShortString& hostText) {
  session.terminalType = settings.defaultEmulation;
  if (ChannelConnected()) {
    WriteLine("you're allready connected to something, hang up 1st!");
    return false;
  }
  ShortString text = hostText;
  if (Trim(text).empty()) {
    WriteText("Host to call: ");
    text = ReadLineField(40, 60, static_cast<uint8_t>(WindowColumn()),
                         static_cast<uint8_t>(WindowRow()), 15, 8, ' ', "");
    WriteLine();
  }
  ParseHostPort(text, session.dialHost, session.dialPort);
  if (session.dialHost.empty()) {
    WriteLine("No host to call.");
    return false;
  }
  if (session.dialPort == 0) session.dialPort = 23;

  WriteText(ShortString("Calling ") + session.dialHost + "/" + IntToStr(session.dialPort) +
            " ... ");
  std::shared_ptr<ConnectAttempt> attempt = ConnectWorker();
  while (!attempt->done.load()) {
    if (KeyAvailable() && ReadKey() == 27) {
      CancelCurrentAttempt();
      WriteLine("Dialing Canceled!!");
      return false;
    }
    WaitForKeyOrSocket(0, 10);
  }
  uint8_t result = attempt->result.load();
  if (result != kConnected) {
    WriteLine(ConnectResultText(result));
    return false;
  }
  session.socket = attempt->socket.load();
  SetBlocking(session.socket, false);
  session.connectedHost = session.dialHost;
  ResetTelnetState();
  SetWindowTitle();
  ShowConnectedMarker(true);
  WriteLine("Connected");
  return true;
}

}  // namespace corvane
