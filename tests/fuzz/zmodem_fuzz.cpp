// Fuzzes the ZMODEM readers: the header search with its three forms and the
// data subpacket reader, fed from memory through the telnet layer as the
// connection would, plus the received-name rule. The first byte picks the
// reader and the form; every result must be a known value and every
// subpacket must stay within the room it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/fake_clock.h"
#include "net/telnet.h"
#include "transfer/receiver.h"
#include "transfer/zmodem_link.h"

namespace {

using namespace corvane;

// The input in small, uneven pieces, so telnet commands and escapes split
// across reads; nothing sent goes anywhere.
class FuzzPort : public LinkPort {
 public:
  FuzzPort(std::string prefix, const uint8_t* data, size_t size, bool stuffed)
      : input_(std::move(prefix)) {
    input_.append(reinterpret_cast<const char*>(data), size);
    telnet_.State().serverStuffsCrNul = stuffed;
  }
  int Receive(uint8_t* buffer, int capacity) override {
    if (taken_ >= input_.size()) return 0;
    size_t piece = 1 + (taken_ * 7 + 3) % 61;
    piece = std::min({piece, static_cast<size_t>(capacity), input_.size() - taken_});
    std::memcpy(buffer, input_.data() + taken_, piece);
    taken_ += piece;
    std::string replies;
    const size_t data = telnet_.Receive(buffer, piece, TelnetNulRule::kDropStuffedOnly, replies);
    return data == 0 ? -1 : static_cast<int>(data);
  }
  void WaitForInput(int millis) override { CurrentClock().SleepMillis(millis); }
  bool Send(const uint8_t*, size_t) override { return true; }
  bool Connected() const override { return taken_ < input_.size(); }

 private:
  std::string input_;
  size_t taken_ = 0;
  TelnetSession telnet_;
};

bool KnownFrame(Frame frame) {
  const int value = static_cast<int>(frame);
  return value >= static_cast<int>(Frame::kCarrierLost) && value < 128;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FakeClock clock;  // sleeps and pauses cost nothing
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const bool stuffed = (mode & 0x20) != 0;
  const uint8_t* input = data + 1;
  const size_t inputSize = size - 1;

  switch (mode & 3) {
    case 0: {
      FuzzPort port("", input, inputSize, stuffed);
      TransferObserver observer;
      TransferStatus status;
      Link link(port, observer, status);
      link.SetReadTimeout(1000);
      link.SetLineSpeed((mode & 0x40) ? 9600 : 28800);
      Header header;
      for (int i = 0; i < 64; ++i) {
        const Frame frame = link.ReadHeader(header);
        if (!KnownFrame(frame) || header.type != frame) std::abort();
        if (frame == Frame::kCarrierLost) break;
      }
      break;
    }
    case 1:
    case 2: {
      // A good data header first sets the check the subpackets carry.
      std::string prefix;
      Escaper escaper;
      EncodeBinaryHeader(Header::At(Frame::ZDATA, 0), (mode & 3) == 2, escaper, prefix);
      FuzzPort port(prefix, input, inputSize, stuffed);
      TransferObserver observer;
      TransferStatus status;
      Link link(port, observer, status);
      link.SetReadTimeout(1000);
      Header header;
      if (link.ReadHeader(header) != Frame::ZDATA) std::abort();
      static uint8_t buffer[8192];
      const size_t room = 1 + (mode >> 2) % 1024;
      for (int i = 0; i < 64; ++i) {
        size_t length = 0;
        const Packet packet = link.ReadSubpacket(buffer, room, length);
        if (length > room) std::abort();
        if (static_cast<int>(packet) < 0 || packet > Packet::kCancelled) std::abort();
        if (packet == Packet::kCarrierLost) break;
      }
      break;
    }
    default: {
      std::string kept =
          SafeReceivedName(std::string_view(reinterpret_cast<const char*>(input), inputSize));
      for (char c : kept)
        if (c == '/' || c == '\\' || c == ':' || static_cast<uint8_t>(c) < 32 || c == 127)
          std::abort();
      if (kept == "." || kept == "..") std::abort();
      break;
    }
  }
  return 0;
}
