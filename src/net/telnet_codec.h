// The telnet wire rules in one place: the encoder that makes data and
// requests into telnet bytes, and the decoder that takes the commands out of
// received bytes and works out the answers to them. Neither touches a socket:
// the decoder hands its answers back for the caller to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
                  EL = 248, EC = 247, AYT = 246, BRK = 243, SE = 240;
constexpr uint8_t TELOPT_BINARY = 0, TELOPT_ECHO = 1, TELOPT_SGA = 3, TELOPT_TTYPE = 24,
                  TELOPT_NAWS = 31, TELOPT_LINEMODE = 34;

// Option bits of TelnetState::localOptions / remoteOptions.
constexpr uint8_t kOptionTerminalType = 1 << 1, kOptionBinary = 1 << 2, kOptionEcho = 1 << 3,
                  kOptionLinemode = 1 << 4, kOptionWindowSize = 1 << 5;
constexpr int kCommandBufferSize = 128;

struct TelnetState {
  uint8_t localOptions = 8;   // bit 1 TERMINAL-TYPE, 2 BINARY, 3 ECHO, 4 LINEMODE, 5 NAWS
  uint8_t remoteOptions = 0;  // bit 1 TERMINAL-TYPE, 2 BINARY, 3 ECHO (remote echoes)
  // Options this side has asked for and the server has not answered yet:
  // an option counts as on only once the server agrees, and a request still
  // waiting for its answer is not sent again.
  uint8_t localRequests = 0;   // WILL sent, the server's DO or DONT to come
  uint8_t remoteRequests = 0;  // DO sent, the server's WILL or WONT to come
  // The command being collected: [0] IAC, [1] the command, [2] the option,
  // [3] the first subnegotiation byte. A subnegotiation that would grow past
  // the buffer is dropped and the decoder goes back to data.
  uint8_t commandBuffer[kCommandBufferSize] = {};
  int16_t commandLength = 0;  // 0 means not inside a command
  // A server that has not agreed to send binary puts a NUL after every bare
  // CR; its WILL BINARY ends that, at that point of the stream, and its WONT
  // BINARY starts it again.
  bool serverStuffsCrNul = false;
  bool lastDataWasCr = false;
};

// ---- Sending

// Appends data to out as telnet carries it: every byte 255 doubled.
void AppendTelnetData(std::string& out, std::string_view data);
// IAC BRK, the break signal.
constexpr std::string_view kTelnetBreak{"\xff\xf3", 2};
// IAC, verb, option: a negotiation request or answer (e.g. DO BINARY).
std::string TelnetOptionCommand(uint8_t verb, uint8_t option);
// IAC SB NAWS width height IAC SE: the window size for a server that asked
// for it (each size in two bytes, a 255 among them doubled).
std::string TelnetWindowSize(int columns, int rows);

// ---- Receiving

// What this side tells a server that asks.
struct TelnetIdentity {
  std::string_view terminalType;
  int columns = 80;
  int rows = 24;
  // Ask for binary both ways after each subnegotiation.
  bool requestBinary = false;
};

enum class TelnetNulRule {
  kDropAll,          // text for the screen, where a NUL means nothing
  kDropStuffedOnly,  // a byte stream: only the NUL stuffed after CR goes
};

// What a connection asks of the terminal above it: net/ knows nothing of
// the screen or the keyboard, so whoever owns the terminal gives the
// connection one of these. Each does nothing (or says no) unless overridden.
class TelnetTerminal {
 public:
  virtual ~TelnetTerminal() = default;
  // What a server that asks is told (emulation, size, binary wanted).
  virtual TelnetIdentity Identity() const { return {}; }
  // The server's Erase Line and Erase Character.
  virtual void EraseLine() {}
  virtual void EraseCharacter() {}
  // A typed character this side echoes itself, and the line end of Enter.
  virtual void EchoTyped(std::string_view /*text*/) {}
  virtual void EchoLineEnd() {}
  // Asked while a send the user made waits for room: true gives it up.
  virtual bool UserGaveUpSend() { return false; }
};

struct TelnetDecoder {
  TelnetState& state;
  TelnetIdentity identity;
  TelnetNulRule nulRule = TelnetNulRule::kDropAll;
  // Told of Erase Line and Erase Character; may be null.
  TelnetTerminal* terminal = nullptr;

  // Takes the commands out of count received bytes, writes the data bytes
  // left to out (which may be in itself: data never grows) and appends the
  // bytes the commands call for to replies. A command cut off at the end is
  // kept in state and completed by the next call. Returns the data count.
  size_t Decode(const uint8_t* in, size_t count, uint8_t* out, std::string& replies);
};

}  // namespace corvane
