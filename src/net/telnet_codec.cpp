#include "net/telnet_codec.h"

#include <cstring>
#include <initializer_list>

namespace corvane {

namespace {

constexpr uint8_t kIs = 0;

void Append(std::string& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(static_cast<char>(b));
}

// One received command at a time, with the answers it calls for.
class CommandHandler {
 public:
  CommandHandler(TelnetDecoder& decoder, std::string& replies)
      : d_(decoder), s_(decoder.state), replies_(replies) {}

  // Acts on the command collected so far once it is complete; a doubled
  // IAC is the data byte 255, reported through data.
  void Handle(bool& data) {
    data = false;
    const int length = s_.commandLength;
    if (length < 2) return;
    const uint8_t command = At(2);
    switch (command) {
      case DO:
      case DONT:
      case WILL:
      case WONT:
        if (length < 3) return;
        HandleOption(command, At(3));
        s_.commandLength = 0;
        return;
      case SB:
        if (length < 3) return;
        HandleSubnegotiation();
        return;
      case EL:
      case EC:
        if (d_.terminal && command == EL) d_.terminal->EraseLine();
        if (d_.terminal && command == EC) d_.terminal->EraseCharacter();
        break;
      case AYT:
        replies_ += "[yes]";
        break;
      case IAC:
        data = true;
        break;
      default:
        break;  // NOP, data mark, break, GA, a lone SE, ...
    }
    s_.commandLength = 0;
  }

 private:
  // Byte at a 1-based position of the command being collected.
  uint8_t& At(int position) { return s_.commandBuffer[position - 1]; }

  // Replies with the three received bytes, the command byte replaced.
  void Answer(uint8_t command) { Append(replies_, {IAC, command, At(3)}); }

  void SendWindowSize() {
    Append(replies_, {IAC, WILL, TELOPT_NAWS});
    replies_ += TelnetWindowSize(d_.identity.columns, d_.identity.rows);
  }

  // Any of the four answers a request of ours for that direction, whether
  // it agrees or refuses.
  void ApplyOption(uint8_t bit) {
    const auto clear = static_cast<uint8_t>(~bit);
    switch (At(2)) {
      case DO:
        s_.localOptions |= bit;
        s_.localRequests &= clear;
        Answer(WILL);
        break;
      case DONT:
        s_.localOptions &= clear;
        s_.localRequests &= clear;
        Answer(WONT);
        break;
      case WILL:
        s_.remoteOptions |= bit;
        s_.remoteRequests &= clear;
        if (At(3) == TELOPT_ECHO) Answer(DO);
        break;
      case WONT:
        s_.remoteOptions &= clear;
        s_.remoteRequests &= clear;
        break;
      default:
        break;
    }
  }

  void HandleOption(uint8_t command, uint8_t option) {
    switch (option) {
      case TELOPT_BINARY:
        if (command == WILL) s_.serverStuffsCrNul = false;
        if (command == WONT) s_.serverStuffsCrNul = true;
        ApplyOption(kOptionBinary);
        break;
      case TELOPT_ECHO:
        ApplyOption(kOptionEcho);
        break;
      case TELOPT_TTYPE:
        ApplyOption(kOptionTerminalType);
        break;
      // These two are offered to any other command, but a DONT is a refusal
      // and gets WONT: offering again would only draw the next DONT, and a
      // peer that keeps refusing would never hear the end of it. The window
      // size is not sent to a peer that has just said it does not want it.
      case TELOPT_SGA:
        Append(replies_, {IAC, command == DONT ? WONT : WILL, TELOPT_SGA});
        break;
      case TELOPT_NAWS:
        // Remembered, so a later change of the terminal's size is told too.
        if (command == DONT) {
          s_.localOptions &= static_cast<uint8_t>(~kOptionWindowSize);
          Append(replies_, {IAC, WONT, TELOPT_NAWS});
        } else {
          if (command == DO) s_.localOptions |= kOptionWindowSize;
          SendWindowSize();
        }
        break;
      case TELOPT_LINEMODE:
        s_.localOptions |= kOptionLinemode;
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
    const int length = s_.commandLength;
    // Called after every byte, so only the newest pair can be the first IAC SE.
    if (length < 4 || At(length - 1) != IAC || At(length) != SE) return;
    if (At(3) == TELOPT_TTYPE) {
      if (At(4) == kIs) {
        s_.commandLength = 0;
        return;
      }
      Append(replies_, {IAC, SB, TELOPT_TTYPE, kIs});
      replies_ += d_.identity.terminalType;
      Append(replies_, {IAC, SE});
    } else {
      At(4) = kIs;
      replies_.append(reinterpret_cast<const char*>(s_.commandBuffer), static_cast<size_t>(length));
    }
    s_.commandLength = 0;
    if (d_.identity.requestBinary)
      Append(replies_, {IAC, WILL, TELOPT_BINARY, IAC, DO, TELOPT_BINARY});
  }

  TelnetDecoder& d_;
  TelnetState& s_;
  std::string& replies_;
};

// Length of the run at in that is data as it stands under the rule.
size_t PlainRun(const uint8_t* in, size_t count, TelnetNulRule rule, bool stuffed) {
  if (rule == TelnetNulRule::kDropStuffedOnly && !stuffed) {
    const void* iac = std::memchr(in, IAC, count);
    return iac ? static_cast<size_t>(static_cast<const uint8_t*>(iac) - in) : count;
  }
  if (rule == TelnetNulRule::kDropStuffedOnly) return 0;  // CR NUL needs a look at each byte
  size_t n = 0;
  while (n < count && in[n] != IAC && in[n] != 0) ++n;
  return n;
}

}  // namespace

void AppendTelnetData(std::string& out, std::string_view data) {
  while (!data.empty()) {
    size_t iac = data.find(static_cast<char>(IAC));
    if (iac == std::string_view::npos) {
      out.append(data);
      return;
    }
    out.append(data.substr(0, iac + 1));
    out.push_back(static_cast<char>(IAC));
    data.remove_prefix(iac + 1);
  }
}

std::string TelnetOptionCommand(uint8_t verb, uint8_t option) {
  std::string command;
  Append(command, {IAC, verb, option});
  return command;
}

std::string TelnetWindowSize(int columns, int rows) {
  std::string command;
  Append(command, {IAC, SB, TELOPT_NAWS});
  const char sizes[] = {static_cast<char>(columns >> 8 & 255), static_cast<char>(columns & 255),
                        static_cast<char>(rows >> 8 & 255), static_cast<char>(rows & 255)};
  AppendTelnetData(command, std::string_view(sizes, sizeof sizes));
  Append(command, {IAC, SE});
  return command;
}

size_t TelnetDecoder::Decode(const uint8_t* in, size_t count, uint8_t* out, std::string& replies) {
  CommandHandler handler(*this, replies);
  size_t written = 0;
  for (size_t i = 0; i < count;) {
    if (state.commandLength == 0) {
      const size_t run = PlainRun(in + i, count - i, nulRule, state.serverStuffsCrNul);
      if (run > 0) {
        if (out + written != in + i) std::memmove(out + written, in + i, run);
        written += run;
        i += run;
        state.lastDataWasCr = out[written - 1] == '\r';
        continue;
      }
    }
    const uint8_t c = in[i++];
    if (state.commandLength >= kCommandBufferSize) {
      // Only an unterminated subnegotiation gets this long: drop it and read
      // on as data rather than write past the buffer.
      state.commandLength = 0;
    }
    if (state.commandLength > 0) {
      state.commandBuffer[state.commandLength++] = c;
      bool data = false;
      handler.Handle(data);
      if (!data) continue;
    } else if (c == IAC) {
      state.commandLength = 1;
      state.commandBuffer[0] = IAC;
      continue;
    } else if (c == 0) {
      const bool stuffed = state.lastDataWasCr && state.serverStuffsCrNul;
      if (nulRule == TelnetNulRule::kDropAll || stuffed) {
        state.lastDataWasCr = false;
        continue;
      }
    }
    out[written++] = c;
    state.lastDataWasCr = c == '\r';
  }
  return written;
}

}  // namespace corvane
