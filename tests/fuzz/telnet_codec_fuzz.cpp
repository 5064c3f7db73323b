// Received bytes through the telnet decoder alone, with the answers it hands
// back. The stream is cut into blocks of at most 150 bytes at places the
// input chooses, as the connection delivers them, and then fed again one
// byte at a time from a fresh state: a command may be split anywhere, so
// both runs must give the same data, the same answers and the same screen
// commands. Along the way the data of a block is never longer than the
// block, the command being collected stays inside its buffer, and a DONT is
// never answered with anything but WONT for the same option (an offer would
// start the peer's refusal over again). Finally the data, encoded again,
// decodes to itself. ASan and UBSan watch every buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/telnet_codec.h"

namespace {

using corvane::fuzz::Check;
using namespace corvane;

// Notes the screen commands the decoder reports.
struct EditRecorder final : TelnetTerminal {
  void EraseLine() override { edits.push_back(static_cast<char>(EL)); }
  void EraseCharacter() override { edits.push_back(static_cast<char>(EC)); }
  std::string edits;
};

struct Run {
  TelnetState state;
  EditRecorder recorder;
  TelnetDecoder decoder;
  std::string data, replies;

  // The options come from the first byte of the input, so both runs start alike.
  explicit Run(uint8_t options) : decoder{state, {}, TelnetNulRule::kDropAll, &recorder} {
    static const char* const kTerminalTypes[] = {"vt100", "ansi", "linux", "xterm-256color"};
    decoder.identity.terminalType = kTerminalTypes[(options >> 2) % 4];
    decoder.identity.rows = (options & 1) ? 25 : 24;
    decoder.identity.requestBinary = (options & 2) != 0;
    if (options & 0x10) decoder.nulRule = TelnetNulRule::kDropStuffedOnly;
    state.serverStuffsCrNul = (options & 0x20) != 0;
  }

  size_t Feed(std::string_view received) {
    std::string bytes(received);
    auto* in = reinterpret_cast<uint8_t*>(bytes.data());
    const size_t n = decoder.Decode(in, bytes.size(), in, replies);
    Check(n <= bytes.size());
    Check(state.commandLength >= 0 && state.commandLength <= kCommandBufferSize);
    data.append(bytes.data(), n);
    return n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];

  std::string stream;
  Run blocks(options);
  fuzz::ReceivedBlocks cut(data, size);
  for (std::string_view received; cut.Next(received);) {
    stream.append(received);
    blocks.Feed(received);
  }

  Run bytes(options);
  for (size_t i = 0; i < stream.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(stream[i]);
    const bool completesDont =
        bytes.state.commandLength == 2 && bytes.state.commandBuffer[1] == DONT;
    const size_t before = bytes.replies.size();
    Check(bytes.Feed(std::string_view(&stream[i], 1)) <= 1);
    if (completesDont) {
      const std::string reply = bytes.replies.substr(before);
      Check(reply.empty() || reply == std::string{static_cast<char>(IAC), static_cast<char>(WONT),
                                                  static_cast<char>(c)});
    }
  }
  Check(bytes.data == blocks.data);
  Check(bytes.replies == blocks.replies);
  Check(bytes.recorder.edits == blocks.recorder.edits);

  // Data sent back out arrives as it was.
  std::string wire;
  AppendTelnetData(wire, blocks.data);
  TelnetState fresh;
  TelnetDecoder plain{fresh, {}, TelnetNulRule::kDropStuffedOnly, nullptr};
  std::string replies;
  auto* in = reinterpret_cast<uint8_t*>(wire.data());
  const size_t n = plain.Decode(in, wire.size(), in, replies);
  Check(std::string_view(wire.data(), n) == blocks.data);
  Check(replies.empty());
  return 0;
}
