#include "net/telnet.h"

#include <string_view>

namespace corvane {

using namespace std::string_view_literals;

TelnetIdentity TelnetSession::Identity() const {
  return terminal_ ? terminal_->Identity() : TelnetIdentity{};
}

size_t TelnetSession::Receive(uint8_t* bytes, size_t count, TelnetNulRule rule,
                              std::string& replies) {
  if (count == 0) {
    state_.commandLength = 0;
    return 0;
  }
  TelnetDecoder decoder{state_, Identity(), rule, terminal_};
  return decoder.Decode(bytes, count, bytes, replies);
}

std::string TelnetSession::PrepareTransferBinary() {
  std::string requests;
  // A request the server has not answered is not repeated: a server that
  // never answers would hear it at every transfer. One it refused is asked
  // again at the next transfer; that is a new request, never an answer to
  // the refusal, so the two sides cannot bounce requests off each other.
  if (((state_.remoteOptions | state_.remoteRequests) & kOptionBinary) == 0) {
    requests += TelnetOptionCommand(DO, TELOPT_BINARY);
    state_.remoteRequests |= kOptionBinary;
  }
  if (((state_.localOptions | state_.localRequests) & kOptionBinary) == 0) {
    requests += TelnetOptionCommand(WILL, TELOPT_BINARY);
    state_.localRequests |= kOptionBinary;
  }
  // Binary counts only once the server's WILL BINARY has come; the decoder
  // stops dropping at the point in the stream where it does.
  state_.serverStuffsCrNul = (state_.remoteOptions & kOptionBinary) == 0;
  state_.lastDataWasCr = false;
  return requests;
}

void TelnetSession::SendKey(uint8_t ch, Transport& send, SendCancelled cancelled) {
  const char byte = static_cast<char>(ch);
  const bool echo = LocalEchoOn();
  switch (ch) {
    case 10:
      send.Send(std::string_view(&byte, 1), cancelled);
      break;
    case 13:
      if (echo) {
        send.Send("\r\n"sv, cancelled);
        if (terminal_) terminal_->EchoLineEnd();
      } else {
        send.Send("\r"sv, cancelled);
      }
      break;
    default:
      // The transport doubles a 255 itself.
      send.Send(std::string_view(&byte, 1), cancelled);
      if (echo && terminal_) terminal_->EchoTyped(std::string_view(&byte, 1));
      break;
  }
}

}  // namespace corvane
