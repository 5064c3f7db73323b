// Fuzzes the ZMODEM readers: the header search with its three forms and the
// data subpacket reader, fed from memory through the link's receive hook,
// plus the received-name rule. The first byte picks the reader and the
// form; every result must be a known value and every subpacket must stay
// within the maximum it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../support/fake_clock.h"
#include "net/telnet.h"
#include "transfer/receiver.h"
#include "transfer/zmodem_link.h"

namespace {

const uint8_t* input = nullptr;
size_t inputSize = 0;
size_t inputTaken = 0;

// Small, uneven pieces, so telnet commands and escapes split across reads.
int FeedReceive(uint8_t* buffer, int capacity) {
  if (inputTaken >= inputSize) return 0;
  size_t piece = 1 + (inputTaken * 7 + 3) % 61;
  if (piece > static_cast<size_t>(capacity)) piece = static_cast<size_t>(capacity);
  if (piece > inputSize - inputTaken) piece = inputSize - inputTaken;
  std::memcpy(buffer, input + inputTaken, piece);
  inputTaken += piece;
  return static_cast<int>(piece);
}

// A header reader gives a type byte (unknown types included), a subpacket
// end or five CANs met inside a binary header, or a negative result.
bool KnownHeaderResult(int32_t c) {
  return (c >= 0 && c <= 255) || c == corvane::GOTCAN ||
         (c >= corvane::GOTCRCE && c <= corvane::GOTCRCW) || c == corvane::ERROR ||
         c == corvane::TIMEOUT || c == corvane::RCDO;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  static FakeClock clock;  // sleeps and pauses cost nothing
  if (size < 2) return 0;
  InitialiseTransfers();
  SetLinkReceive(FeedReceive);
  zlink.socket = 0;  // nothing is sent anywhere
  zlink.receiveTimeout = 18;
  uint8_t mode = data[0];
  zlink.lineSpeed = (mode & 0x40) ? 9600 : 28800;
  telnetState.serverStuffsCrNul = (mode & 0x20) != 0;
  input = data + 1;
  inputSize = size - 1;
  inputTaken = 0;
  ResetLinkInput();

  switch (mode & 3) {
    case 0: {
      uint8_t header[4];
      for (int i = 0; i < 64; ++i) {
        int32_t c = ReadHeader(header);
        if (!KnownHeaderResult(c)) std::abort();
        if (c == RCDO) break;
      }
      break;
    }
    case 1:
    case 2: {
      static uint8_t buffer[1024];
      int32_t maximum = 1 + (mode >> 2) % 1024;
      zlink.frameForm = (mode & 3) == 1 ? 'A' : 'C';
      for (int i = 0; i < 64; ++i) {
        int32_t c = ReadDataSubpacket(buffer, maximum);
        if (zlink.subpacketCount > maximum) std::abort();
        bool known = (c >= GOTCRCE && c <= GOTCRCW) || c == ZCAN || c == ERROR || c == TIMEOUT ||
                     c == RCDO || c == GOTCAN || (c >= 0 && c < 256);
        if (!known) std::abort();
        if (c == RCDO) break;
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
  SetLinkReceive(nullptr);
  return 0;
}
