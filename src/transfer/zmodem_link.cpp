#include "transfer/zmodem_link.h"

#include <algorithm>
#include <cstring>

#include "net/connection.h"
#include "net/sockets.h"
#include "net/telnet.h"
#include "platform/clock.h"
#include "screen/keyboard.h"
#include "util/key_codes.h"
#include "util/session.h"

namespace corvane {

ZmodemLink zlink;
TransferStatus transferStatus;
int32_t nominalLineSpeed = kNominalLineSpeed;

namespace {

constexpr uint16_t kCrc16Table[256] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50a5, 0x60c6, 0x70e7, 0x8108, 0x9129, 0xa14a, 0xb16b,
    0xc18c, 0xd1ad, 0xe1ce, 0xf1ef, 0x1231, 0x0210, 0x3273, 0x2252, 0x52b5, 0x4294, 0x72f7, 0x62d6,
    0x9339, 0x8318, 0xb37b, 0xa35a, 0xd3bd, 0xc39c, 0xf3ff, 0xe3de, 0x2462, 0x3443, 0x0420, 0x1401,
    0x64e6, 0x74c7, 0x44a4, 0x5485, 0xa56a, 0xb54b, 0x8528, 0x9509, 0xe5ee, 0xf5cf, 0xc5ac, 0xd58d,
    0x3653, 0x2672, 0x1611, 0x0630, 0x76d7, 0x66f6, 0x5695, 0x46b4, 0xb75b, 0xa77a, 0x9719, 0x8738,
    0xf7df, 0xe7fe, 0xd79d, 0xc7bc, 0x48c4, 0x58e5, 0x6886, 0x78a7, 0x0840, 0x1861, 0x2802, 0x3823,
    0xc9cc, 0xd9ed, 0xe98e, 0xf9af, 0x8948, 0x9969, 0xa90a, 0xb92b, 0x5af5, 0x4ad4, 0x7ab7, 0x6a96,
    0x1a71, 0x0a50, 0x3a33, 0x2a12, 0xdbfd, 0xcbdc, 0xfbbf, 0xeb9e, 0x9b79, 0x8b58, 0xbb3b, 0xab1a,
    0x6ca6, 0x7c87, 0x4ce4, 0x5cc5, 0x2c22, 0x3c03, 0x0c60, 0x1c41, 0xedae, 0xfd8f, 0xcdec, 0xddcd,
    0xad2a, 0xbd0b, 0x8d68, 0x9d49, 0x7e97, 0x6eb6, 0x5ed5, 0x4ef4, 0x3e13, 0x2e32, 0x1e51, 0x0e70,
    0xff9f, 0xefbe, 0xdfdd, 0xcffc, 0xbf1b, 0xaf3a, 0x9f59, 0x8f78, 0x9188, 0x81a9, 0xb1ca, 0xa1eb,
    0xd10c, 0xc12d, 0xf14e, 0xe16f, 0x1080, 0x00a1, 0x30c2, 0x20e3, 0x5004, 0x4025, 0x7046, 0x6067,
    0x83b9, 0x9398, 0xa3fb, 0xb3da, 0xc33d, 0xd31c, 0xe37f, 0xf35e, 0x02b1, 0x1290, 0x22f3, 0x32d2,
    0x4235, 0x5214, 0x6277, 0x7256, 0xb5ea, 0xa5cb, 0x95a8, 0x8589, 0xf56e, 0xe54f, 0xd52c, 0xc50d,
    0x34e2, 0x24c3, 0x14a0, 0x0481, 0x7466, 0x6447, 0x5424, 0x4405, 0xa7db, 0xb7fa, 0x8799, 0x97b8,
    0xe75f, 0xf77e, 0xc71d, 0xd73c, 0x26d3, 0x36f2, 0x0691, 0x16b0, 0x6657, 0x7676, 0x4615, 0x5634,
    0xd94c, 0xc96d, 0xf90e, 0xe92f, 0x99c8, 0x89e9, 0xb98a, 0xa9ab, 0x5844, 0x4865, 0x7806, 0x6827,
    0x18c0, 0x08e1, 0x3882, 0x28a3, 0xcb7d, 0xdb5c, 0xeb3f, 0xfb1e, 0x8bf9, 0x9bd8, 0xabbb, 0xbb9a,
    0x4a75, 0x5a54, 0x6a37, 0x7a16, 0x0af1, 0x1ad0, 0x2ab3, 0x3a92, 0xfd2e, 0xed0f, 0xdd6c, 0xcd4d,
    0xbdaa, 0xad8b, 0x9de8, 0x8dc9, 0x7c26, 0x6c07, 0x5c64, 0x4c45, 0x3ca2, 0x2c83, 0x1ce0, 0x0cc1,
    0xef1f, 0xff3e, 0xcf5d, 0xdf7c, 0xaf9b, 0xbfba, 0x8fd9, 0x9ff8, 0x6e17, 0x7e36, 0x4e55, 0x5e74,
    0x2e93, 0x3eb2, 0x0ed1, 0x1ef0};

// The reflected IEEE 802.3 table, built once at compile time.
struct Crc32Table {
  uint32_t entry[256];
  constexpr Crc32Table() : entry() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[i] = c;
    }
  }
};
constexpr Crc32Table kCrc32Table;

int SocketReceive(uint8_t* buffer, int capacity) {
  if (zlink.socket <= 0) return -1;
  return Connection().Receive(buffer, capacity);
}

LinkReceiveProc linkReceive = SocketReceive;

// The short wait between empty receives: at most a millisecond, and over
// before that the moment data arrives, so a fast stream never waits on it.
// Input from memory (tests) waits on the installed clock instead.
void WaitForInput() {
  if (zlink.socket > 0 && linkReceive == SocketReceive) {
    // A transport may hold bytes it has already read off the socket.
    if (!zlink.telnet && Connection().DataWaiting()) return;
    WaitUntilReadable(zlink.socket, 1);
    return;
  }
  CurrentClock().SleepMillis(1);
}

// A key read while waiting: ESC raises keyboardAbort, anything else is dropped.
bool EscPressed() {
  if (!KeyAvailable()) return false;
  if (ReadKey() != kEsc) return false;
  zlink.keyboardAbort = true;
  return true;
}

// Set when Esc ended a send that was waiting for room.
bool sendCancelled = false;

bool EscWhileLinkSends() {
  sendCancelled = EscPressed();
  return sendCancelled;
}

// Every send of the link: the connection takes all of it (255 doubled on
// telnet) or has failed. Only a failure is a lost connection; an Esc has
// raised keyboardAbort, which the reads act on.
void LinkSend(const uint8_t* bytes, size_t count) {
  if (zlink.socket <= 0 || count == 0) return;
  sendCancelled = false;
  if (Connection().Send(std::string_view(reinterpret_cast<const char*>(bytes), count),
                        EscWhileLinkSends) ||
      sendCancelled)
    return;
  zlink.peerClosed = true;
  transferStatus.statusMessage = "Data overrun in send()";
}

void LinkPutByte(uint8_t byte) {
  LinkSend(&byte, 1);
}

void Pause(int millis) {
  CurrentClock().SleepMillis(millis);
}

int32_t HexHeaderBody(uint8_t* header) {
  int32_t type = ReadHexByte();
  if (type < 0) return type;
  uint16_t crc = Crc16Update(0, static_cast<uint8_t>(type));
  for (int i = 0; i < 4; ++i) {
    int32_t c = ReadHexByte();
    if (c < 0) return c;
    header[i] = static_cast<uint8_t>(c);
    crc = Crc16Update(crc, header[i]);
  }
  for (int i = 0; i < 2; ++i) {
    int32_t c = ReadHexByte();
    if (c < 0) return c;
    crc = Crc16Update(crc, static_cast<uint8_t>(c));
  }
  if (crc != 0) {
    ++transferStatus.errorCount;
    return ERROR;
  }
  if (ReadByteTimed(200) == CR) ReadByteTimed(200);
  return type;
}

int32_t BinaryHeaderBody(uint8_t* header, bool crc32) {
  int32_t type = ReadEscaped();
  if (type < 0) return type;
  uint32_t crc = crc32 ? Crc32Update(0xFFFFFFFFu, static_cast<uint8_t>(type))
                       : Crc16Update(0, static_cast<uint8_t>(type));
  int crcBytes = crc32 ? 4 : 2;
  for (int i = 0; i < 4 + crcBytes; ++i) {
    int32_t c = ReadEscaped();
    if ((c & 0xFF00) != 0) return c;
    if (i < 4) header[i] = static_cast<uint8_t>(c);
    crc = crc32 ? Crc32Update(crc, static_cast<uint8_t>(c))
                : Crc16Update(static_cast<uint16_t>(crc), static_cast<uint8_t>(c));
  }
  bool good = crc32 ? crc == kCrc32Residue : crc == 0;
  if (!good) {
    ++transferStatus.errorCount;
    return ERROR;
  }
  return type;
}

void PutHex(std::string& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 15]);
}

}  // namespace

void InitialiseTransfers() {
  zlink = ZmodemLink{};
  zlink.receiveBuffer.assign(kReceiveBufferSize, 0);
  zlink.sendBuffer.assign(kSendBufferSize, 0);
  zlink.crc32Switch = true;
  zlink.resumeSwitch = true;
  transferStatus = TransferStatus{};
  ResetTelnetState();
  nominalLineSpeed = kNominalLineSpeed;
  linkReceive = SocketReceive;
}

void EnsureTransferBuffers() {
  if (zlink.receiveBuffer.empty()) zlink.receiveBuffer.assign(kReceiveBufferSize, 0);
  if (zlink.sendBuffer.empty()) zlink.sendBuffer.assign(kSendBufferSize, 0);
}

void SetLinkReceive(LinkReceiveProc proc) {
  linkReceive = proc ? proc : SocketReceive;
}

uint16_t Crc16Update(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>(kCrc16Table[(crc >> 8) & 255] ^ (crc << 8) ^ byte);
}

uint32_t Crc32Update(uint32_t crc, uint8_t byte) {
  return kCrc32Table.entry[(crc ^ byte) & 255] ^ (crc >> 8);
}

bool LinkConnected() {
  return zlink.socket != 0 && !zlink.peerClosed;
}

bool FillReceiveBuffer() {
  if (zlink.readIndex > 0 && zlink.readIndex <= zlink.fillCount) return true;
  EnsureTransferBuffers();
  int n = linkReceive(zlink.receiveBuffer.data(), kReceiveBufferSize);
  if (n == 0) zlink.peerClosed = true;
  if (n < 0) n = 0;
  zlink.linkBytes += n;
  if (n > 0) zlink.lastInputMillis = CurrentClock().MonotonicMillis();
  if (zlink.telnet && n > 0)
    n = static_cast<int>(TelnetFilterStream(zlink.receiveBuffer.data(), static_cast<size_t>(n)));
  zlink.fillCount = n;
  zlink.readIndex = 1;
  return n > 0;
}

int32_t NextBufferedByte() {
  return zlink.receiveBuffer[static_cast<size_t>(zlink.readIndex++ - 1)];
}

void PurgeReceiveBuffer() {
  zlink.readIndex = 0;
  zlink.fillCount = 0;
}

std::string TakeUnreadLinkInput() {
  std::string rest;
  if (zlink.readIndex > 0 && zlink.readIndex <= zlink.fillCount) {
    const auto* next = zlink.receiveBuffer.data() + zlink.readIndex - 1;
    rest.assign(reinterpret_cast<const char*>(next),
                static_cast<size_t>(zlink.fillCount - zlink.readIndex + 1));
  }
  PurgeReceiveBuffer();
  return rest;
}

void AttachLink(int32_t connection) {
  // Only the open connection can carry a transfer; any other number (a
  // session that has ended) leaves the link without a carrier.
  zlink.socket = ConnectionOpen() && connection == session.socket ? connection : 0;
  zlink.telnet = zlink.socket == 0 || ConnectionSpeaksTelnet();
}

void ResetLinkInput() {
  PurgeReceiveBuffer();
  zlink.cancelSent = false;
  telnetState.commandLength = 0;
  telnetState.lastDataWasCr = false;
}

int32_t ReadByteTimed(uint32_t ticks) {
  if (FillReceiveBuffer()) return NextBufferedByte();
  uint32_t deadline = TickCount() + ticks;
  for (;;) {
    if (FillReceiveBuffer()) return NextBufferedByte();
    if (!LinkConnected()) return RCDO;
    if (TickCount() > deadline) return TIMEOUT;
    // A quiet line must not freeze the window: its clocks go on.
    if (zlink.waitUpdate) zlink.waitUpdate();
    WaitForInput();
    // ESC ends the wait; ReadHeader and ReadDataSubpacket act on the flag.
    if (EscPressed()) return TIMEOUT;
  }
}

int32_t ReadByteNoFlow() {
  for (;;) {
    int32_t c = ReadByteTimed(zlink.receiveTimeout);
    if (c != XON && c != XOFF) return c;
  }
}

// A buffered byte straight from the buffer, else the timed read: the data
// path takes almost every byte this way.
inline int32_t NextByte(uint32_t ticks) {
  if (zlink.readIndex > 0 && zlink.readIndex <= zlink.fillCount)
    return zlink.receiveBuffer[static_cast<size_t>(zlink.readIndex++ - 1)];
  return ReadByteTimed(ticks);
}

namespace {

// Bytes that ReadEscaped returns as they are: all but ZDLE and XON/XOFF with
// or without the high bit.
struct PlainByteTable {
  bool entry[256];
  constexpr PlainByteTable() : entry() {
    for (int b = 0; b < 256; ++b) entry[b] = b != ZDLE && (b & 0x7F) != XON && (b & 0x7F) != XOFF;
  }
  constexpr bool operator[](uint8_t b) const { return entry[b]; }
};
constexpr PlainByteTable kPlainByte;

}  // namespace

int32_t ReadEscaped() {
  int32_t c;
  for (;;) {
    c = NextByte(zlink.receiveTimeout);
    if ((c & 0x60) == 0x60) return c;
    if (c == ZDLE) break;
    if ((c & 0x7F) == XON || (c & 0x7F) == XOFF) continue;
    return c;
  }
  for (;;) {
    c = NextByte(zlink.receiveTimeout);
    for (int more = 0; more < 3 && c == CAN; ++more) c = NextByte(zlink.receiveTimeout);
    switch (c) {
      case CAN:
        return GOTCAN;
      case ZCRCE:
      case ZCRCG:
      case ZCRCQ:
      case ZCRCW:
        return GOTOR + c;
      case ZRUB0:
        return 127;
      case ZRUB1:
        return 255;
      case XON:
      case XOFF:
      case XON | 0x80:
      case XOFF | 0x80:
        continue;
      default:
        break;
    }
    if (c < 0) return c;
    if ((c & 0x60) == 0x40) return c ^ 0x40;
    return ERROR;
  }
}

int32_t ReadHexByte() {
  int32_t value = 0;
  for (int i = 0; i < 2; ++i) {
    int32_t c = ReadByteNoFlow();
    if (c < 0) return c;
    int32_t digit = c - 48;
    if (digit > 9) digit -= 39;
    if (digit < 0 || digit > 15) return ERROR;
    value = value * 16 + digit;
  }
  return value;
}

int32_t ReadHeader(uint8_t* header) {
  int32_t garbageLimit = zlink.lineSpeed > 16383 ? 32767 : zlink.lineSpeed * 2;
  int cancels = 5;
  int passes = 0;
  zlink.garbageOverflow = false;
  int32_t c = 0;
  enum { kAgain, kCancel, kGarbage, kPad, kForm } state = kAgain;
  for (;;) {
    switch (state) {
      case kAgain:
        // The search yields now and then, but never while bytes are
        // waiting: a fast line can deliver megabytes of stale data after a
        // position request, and a millisecond per 41 bytes of it would let
        // the sender time out long before the search reached its header.
        // The keyboard is asked then too, not at every byte: each asking
        // is a system call, and a header is a few dozen bytes.
        if (++passes > 40) {
          if (!FillReceiveBuffer()) Pause(1);
          passes = 0;
          if (!zlink.keyboardAbort && KeyAvailable() && ReadKey() == kEsc)
            zlink.keyboardAbort = true;
        }
        if (zlink.keyboardAbort) {
          SendCancel();
          transferStatus.statusMessage = "Cancelled from keyboard";
          return ZCAN;
        }
        zlink.frameForm = 0;
        zlink.rxType = 0;
        c = ReadByteNoFlow();
        if (c == ZPAD) {
          state = kPad;
        } else if (c == TIMEOUT || c == RCDO) {
          return c;
        } else if (c == CAN) {
          state = kCancel;
        } else {
          state = kGarbage;
        }
        break;
      case kCancel:
        if (--cancels < 0) return ZCAN;
        c = ReadByteTimed(200);
        if (c == TIMEOUT) {
          state = kAgain;
        } else if (c == ZCRCW) {
          return ERROR;
        } else if (c == RCDO) {
          return c;
        } else if (c == CAN) {
          if (--cancels < 0) return ZCAN;
          state = kAgain;
        } else {
          state = kPad;
        }
        break;
      case kGarbage:
        if (--garbageLimit < 0) {
          ++transferStatus.errorCount;
          transferStatus.statusMessage = "Bad Header";
          zlink.garbageOverflow = true;
          return ERROR;
        }
        if (c != CAN) cancels = 5;
        state = kAgain;
        break;
      case kPad:
        cancels = 5;
        c = ReadByteNoFlow();
        if (c == ZDLE) {
          state = kForm;
        } else if (c == ZPAD) {
          state = kPad;
        } else if (c == TIMEOUT || c == RCDO) {
          return c;
        } else {
          state = kGarbage;
        }
        break;
      case kForm: {
        c = ReadByteNoFlow();
        int32_t result;
        if (c == ZBIN32 || c == ZBIN || c == ZHEX) {
          zlink.frameForm = static_cast<uint8_t>(c);
          result = c == ZHEX ? HexHeaderBody(header) : BinaryHeaderBody(header, c == ZBIN32);
        } else if (c == CAN) {
          state = kCancel;
          break;
        } else if (c == TIMEOUT || c == RCDO) {
          return c;
        } else {
          state = kGarbage;
          break;
        }
        zlink.rxPosition = static_cast<int32_t>(
            static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
            (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24));
        if (result >= 0) zlink.rxType = result;
        return result;
      }
    }
  }
}

int32_t ReadDataSubpacket(uint8_t* buffer, int32_t maximum) {
  bool crc32 = zlink.frameForm == ZBIN32;
  uint32_t crc = crc32 ? 0xFFFFFFFFu : 0;
  transferStatus.checkLabel = crc32 ? "CRC-32" : "CRC-16";
  zlink.subpacketCount = 0;
  for (;;) {
    // Almost every byte of a subpacket stands for itself: take such a run
    // straight from the buffer, and leave the rest to ReadEscaped.
    if (zlink.readIndex > 0) {
      const uint8_t* in = zlink.receiveBuffer.data();
      int32_t next = zlink.readIndex - 1;
      int32_t end = std::min(zlink.fillCount, next + maximum);
      int32_t start = next;
      while (next < end && kPlainByte[in[next]]) ++next;
      int32_t run = next - start;
      if (run > 0) {
        uint8_t* out = buffer + zlink.subpacketCount;
        std::memcpy(out, in + start, static_cast<size_t>(run));
        if (crc32) {
          for (int32_t i = 0; i < run; ++i) crc = Crc32Update(crc, out[i]);
        } else {
          uint16_t crc16 = static_cast<uint16_t>(crc);
          for (int32_t i = 0; i < run; ++i) crc16 = Crc16Update(crc16, out[i]);
          crc = crc16;
        }
        zlink.subpacketCount += run;
        maximum -= run;
        zlink.readIndex = next + 1;
      }
    }
    int32_t c = ReadEscaped();
    if ((c & 0xFF00) == 0) {
      if (--maximum < 0) {
        transferStatus.statusMessage = "Long packet";
        return ERROR;
      }
      buffer[zlink.subpacketCount++] = static_cast<uint8_t>(c);
      crc = crc32 ? Crc32Update(crc, static_cast<uint8_t>(c))
                  : Crc16Update(static_cast<uint16_t>(crc), static_cast<uint8_t>(c));
      continue;
    }
    if (zlink.keyboardAbort || EscPressed()) {
      SendCancel();
      transferStatus.statusMessage = "Cancelled from keyboard";
      return ZCAN;
    }
    for (;;) {
      if (c >= GOTCRCE && c <= GOTCRCW) {
        int32_t end = c;
        crc = crc32 ? Crc32Update(crc, static_cast<uint8_t>(end & 0xFF))
                    : Crc16Update(static_cast<uint16_t>(crc), static_cast<uint8_t>(end & 0xFF));
        bool interrupted = false;
        for (int i = 0; i < (crc32 ? 4 : 2); ++i) {
          c = ReadEscaped();
          if ((c & 0xFF00) != 0) {
            interrupted = true;
            break;
          }
          crc = crc32 ? Crc32Update(crc, static_cast<uint8_t>(c))
                      : Crc16Update(static_cast<uint16_t>(crc), static_cast<uint8_t>(c));
        }
        if (interrupted) continue;  // handled by the rules below
        if (crc32 ? crc != kCrc32Residue : crc != 0) {
          ++transferStatus.errorCount;
          return ERROR;
        }
        return end;
      }
      if (c == GOTCAN) {
        transferStatus.statusMessage = "Remote Cancelled";
        return ZCAN;
      }
      if (c == TIMEOUT) {
        transferStatus.statusMessage = "Timeout";
        return TIMEOUT;
      }
      if (c == RCDO) {
        transferStatus.statusMessage = "Lost carrier";
        return RCDO;
      }
      transferStatus.statusMessage = "Bad packet";
      PurgeReceiveBuffer();
      return c;
    }
  }
}

void PutRaw(uint8_t byte) {
  zlink.sendBuffer[static_cast<size_t>(zlink.sendCount++)] = byte;
}

bool SenderEscapes(uint8_t byte, uint8_t previous, bool escapeControls) {
  uint8_t low = byte & 0x7F;
  if (escapeControls && low < 32) return true;
  return low == 16 || low == XON || low == XOFF || low == ZDLE ||
         (low == CR && (previous & 0x7F) == '@');
}

void PutEscaped(uint8_t byte) {
  if (SenderEscapes(byte, zlink.lastSent, zlink.escapeControls)) {
    PutRaw(ZDLE);
    byte ^= 0x40;
  }
  PutRaw(byte);
  zlink.lastSent = byte;
}

void FlushSendBuffer() {
  zlink.linkBytes += zlink.sendCount;
  LinkSend(zlink.sendBuffer.data(), static_cast<size_t>(zlink.sendCount));
  zlink.sendCount = 0;
}

void SendHexHeader(int type, const uint8_t* header) {
  // One send for the whole header: byte by byte, each small segment waits
  // on the peer's delayed acknowledgement, which costs every file dearly.
  std::string out = {static_cast<char>(ZPAD), static_cast<char>(ZPAD), static_cast<char>(ZDLE),
                     static_cast<char>(ZHEX)};
  uint16_t crc = Crc16Update(0, static_cast<uint8_t>(type));
  PutHex(out, static_cast<uint8_t>(type));
  for (int i = 0; i < 4; ++i) {
    PutHex(out, header[i]);
    crc = Crc16Update(crc, header[i]);
  }
  crc = Crc16Update(Crc16Update(crc, 0), 0);
  PutHex(out, static_cast<uint8_t>(crc >> 8));
  PutHex(out, static_cast<uint8_t>(crc & 0xFF));
  out.push_back(static_cast<char>(CR));
  out.push_back(static_cast<char>(LF));
  if (type != ZFIN && type != ZACK) out.push_back(static_cast<char>(XON));
  LinkSend(reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

void QueueBinaryHeader(const uint8_t* header, int type) {
  EnsureTransferBuffers();
  PutRaw(ZPAD);
  PutRaw(ZDLE);
  if (zlink.sendCrc32) {
    PutRaw(ZBIN32);
    uint32_t crc = Crc32Update(0xFFFFFFFFu, static_cast<uint8_t>(type));
    PutEscaped(static_cast<uint8_t>(type));
    for (int i = 0; i < 4; ++i) {
      PutEscaped(header[i]);
      crc = Crc32Update(crc, header[i]);
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i) PutEscaped(static_cast<uint8_t>(crc >> (8 * i)));
  } else {
    PutRaw(ZBIN);
    uint16_t crc = Crc16Update(0, static_cast<uint8_t>(type));
    PutEscaped(static_cast<uint8_t>(type));
    for (int i = 0; i < 4; ++i) {
      PutEscaped(header[i]);
      crc = Crc16Update(crc, header[i]);
    }
    crc = Crc16Update(Crc16Update(crc, 0), 0);
    PutEscaped(static_cast<uint8_t>(crc >> 8));
    PutEscaped(static_cast<uint8_t>(crc & 0xFF));
  }
}

void SendBinaryHeader(const uint8_t* header, int type) {
  QueueBinaryHeader(header, type);
  // No pause after the header: every header but ZDATA is answered, and the
  // wait for that answer is all the spacing a reliable link needs.
  FlushSendBuffer();
}

void SendDataSubpacket(const uint8_t* buffer, int32_t length, uint8_t end, bool flush) {
  EnsureTransferBuffers();
  // Appended to a ZDATA or ZFILE header still waiting in the buffer.
  if (zlink.sendCrc32) {
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i) {
      PutEscaped(buffer[i]);
      crc = Crc32Update(crc, buffer[i]);
    }
    crc = Crc32Update(crc, end);
    PutRaw(ZDLE);
    PutRaw(end);
    crc = ~crc;
    for (int i = 0; i < 4; ++i) PutEscaped(static_cast<uint8_t>(crc >> (8 * i)));
  } else {
    uint16_t crc = 0;
    for (int32_t i = 0; i < length; ++i) {
      PutEscaped(buffer[i]);
      crc = Crc16Update(crc, buffer[i]);
    }
    crc = Crc16Update(crc, end);
    PutRaw(ZDLE);
    PutRaw(end);
    crc = Crc16Update(Crc16Update(crc, 0), 0);
    PutEscaped(static_cast<uint8_t>(crc >> 8));
    PutEscaped(static_cast<uint8_t>(crc & 0xFF));
  }
  if (end == ZCRCW) PutRaw(XON);
  if (flush) FlushSendBuffer();
}

void StorePosition(int32_t position) {
  uint32_t value = static_cast<uint32_t>(position);
  for (int i = 0; i < 4; ++i) zlink.txHeader[i] = static_cast<uint8_t>(value >> (8 * i));
}

namespace {

bool TextLike(uint8_t byte) {
  return (byte >= 32 && byte < 127) || byte == CR || byte == LF || byte == '\t';
}

// The board's own words at the end of what was swallowed: the run of text
// at the very end, from its first line end on (what stands before that on
// the same line is the end of the stream, or the echo of the cancel), when
// it holds a few characters. A random stream seldom ends in such a run.
std::string BoardTextAtEnd(const std::string& tail) {
  size_t start = tail.size();
  while (start > 0 && TextLike(static_cast<uint8_t>(tail[start - 1]))) --start;
  size_t lineEnd = tail.find_first_of("\r\n", start);
  if (lineEnd == std::string::npos) return {};
  std::string text = tail.substr(lineEnd);
  int printable = 0;
  for (char c : text) printable += c != '\r' && c != '\n';
  return printable >= 3 ? text : std::string();
}

// After a cancel the far side goes on sending for a while: what was already
// on its way, and its terminal's echo of the cancel once the sender has
// gone. None of that is for the screen, but a board that keeps talking must
// not hold the program either: the bytes are read (telnet answered) and
// dropped until the line has been quiet a moment. A slow line with deep
// buffers can take seconds to empty; the wait is bounded, and Esc ends it at
// once; so does a byte limit, past which a sender that streams on regardless
// would only be read for nothing. The board's own text at the very end is
// left for the terminal.
void SwallowInFlight() {
  constexpr int kSliceMillis = 10, kQuietMillis = 300;
  constexpr uint64_t kLimitMillis = 15000;
  constexpr size_t kLimitBytes = 16 * 1024 * 1024;
  constexpr size_t kTailKept = 1024;
  Clock& clock = CurrentClock();
  const uint64_t start = clock.MonotonicMillis();
  std::string tail;
  size_t swallowed = 0;
  int quiet = 0;
  while (quiet < kQuietMillis && clock.MonotonicMillis() - start < kLimitMillis &&
         swallowed < kLimitBytes) {
    if (FillReceiveBuffer()) {
      swallowed += static_cast<size_t>(zlink.fillCount);
      tail.append(reinterpret_cast<const char*>(zlink.receiveBuffer.data()),
                  static_cast<size_t>(zlink.fillCount));
      if (tail.size() > kTailKept) tail.erase(0, tail.size() - kTailKept);
      PurgeReceiveBuffer();
      quiet = 0;
      continue;
    }
    if (zlink.peerClosed || !LinkConnected()) break;
    if (KeyAvailable() && ReadKey() == kEsc) break;
    Pause(kSliceMillis);
    quiet += kSliceMillis;
  }
  const std::string text = BoardTextAtEnd(tail);
  std::memcpy(zlink.receiveBuffer.data(), text.data(), text.size());
  zlink.fillCount = static_cast<int32_t>(text.size());
  zlink.readIndex = text.empty() ? 0 : 1;
}

}  // namespace

void SendCancel() {
  // Once is enough: a second round would only be echoed by the board's
  // terminal once the sender has gone.
  if (zlink.cancelSent) return;
  zlink.cancelSent = true;
  PurgeReceiveBuffer();
  for (int i = 0; i < 8; ++i) {
    LinkPutByte(CAN);
    Pause(100);
  }
  for (int i = 0; i < 10; ++i) LinkPutByte(BS);
  SwallowInFlight();
}

void SendAttention(const uint8_t* text) {
  // The sender chooses the string: its pauses must neither freeze the
  // program nor outlast the user's patience.
  constexpr int kPauseMillis = 2000, kPauseBudgetMillis = 5000, kPauseSliceMillis = 50;
  int paused = 0;
  for (int i = 0; i < 1024 && text[i] != 0; ++i) {
    if (text[i] == 221) {
      if (zlink.socket > 0) Connection().SendBreak();
    } else if (text[i] == 222) {
      uint64_t start = CurrentClock().MonotonicMillis();
      int length = std::min(kPauseMillis, kPauseBudgetMillis - paused);
      int waited = 0;
      while (waited < length) {
        if (zlink.keyboardAbort || EscPressed()) return;
        Pause(std::min(kPauseSliceMillis, length - waited));
        waited = static_cast<int>(CurrentClock().MonotonicMillis() - start);
      }
      paused += waited;
    } else {
      LinkPutByte(text[i]);
    }
  }
}

void MarkTransferStart() {
  transferStatus.startTick = TickCount();
  transferStatus.linkBytesAtStart = zlink.linkBytes;
}

}  // namespace corvane
