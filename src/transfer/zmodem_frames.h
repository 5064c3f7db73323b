// What travels on a ZMODEM link: the frame types, the framing characters,
// the four-byte header with its position or flags, the outcomes of reading
// a header or a data subpacket, and the encoders of the three header forms
// and of escaped data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "transfer/frame_check.h"

namespace corvane {

// A header's type as it travels, and what reading one can come to instead:
// damage (a bad check, too much garbage), silence, or a closed connection.
// ZCAN also stands for a cancel, the far side's or the user's.
enum class Frame : int8_t {
  ZRQINIT = 0,
  ZRINIT = 1,
  ZSINIT = 2,
  ZACK = 3,
  ZFILE = 4,
  ZSKIP = 5,
  ZNAK = 6,
  ZABORT = 7,
  ZFIN = 8,
  ZRPOS = 9,
  ZDATA = 10,
  ZEOF = 11,
  ZFERR = 12,
  ZCRC = 13,
  ZCHALLENGE = 14,
  ZCOMPL = 15,
  ZCAN = 16,
  ZFREECNT = 17,
  ZCOMMAND = 18,
  kGarbled = -1,
  kTimeout = -2,
  kCarrierLost = -3,
};

// How a data subpacket ended. The four ZCRCx ends are data, checked and
// whole: E ends the frame, G goes on, Q goes on and asks for a ZACK, W ends
// the frame and asks for a ZACK. The rest are failures.
enum class Packet : int8_t {
  ZCRCE,
  ZCRCG,
  ZCRCQ,
  ZCRCW,
  kBadCheck,  // the check did not match
  kTooLong,   // more data than the reader's room
  kGarbled,   // an escape that means nothing
  kTimeout,
  kCarrierLost,
  kCancelled,  // the far side's cancel, or the user's
};
constexpr bool IsData(Packet packet) {
  return packet <= Packet::ZCRCW;
}
// Whether the sender waits for an answer after a subpacket of that end.
constexpr bool FrameEnds(Packet packet) {
  return packet == Packet::ZCRCE || packet == Packet::ZCRCW;
}

// Characters of the framing.
constexpr uint8_t ZPAD = '*', ZDLE = 24, CAN = 24, ZBIN = 'A', ZHEX = 'B', ZBIN32 = 'C';
constexpr uint8_t ZCRCE = 'h', ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k', ZRUB0 = 'l', ZRUB1 = 'm';
constexpr uint8_t XON = 17, XOFF = 19, BS = 8, CR = 13, LF = 10;
// Receiver capability flags (ZF0 of ZRINIT).
constexpr uint8_t CANFDX = 1, CANOVIO = 2, CANBRK = 4, CANFC32 = 32, ESCCTL = 64, ESC8 = 128;
// ZF0 of ZFILE: resume an interrupted file.
constexpr uint8_t ZCRESUM = 3;

// The end byte that follows ZDLE for a data end.
uint8_t EndByte(Packet end);

// The four bytes after the type: a position (low byte first) or flags
// (ZF0 is the last byte, ZF3 the first).
struct Header {
  Frame type = Frame::kGarbled;
  uint8_t bytes[4] = {};

  uint32_t Position() const {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  }
  // The header's 32-bit position read as the 64-bit file position nearest
  // to near: files beyond 4 GB count their positions modulo 2^32 on the
  // wire, and both sides know roughly where they are.
  int64_t PositionNear(int64_t near) const;
  // A header of type carrying position (its low 32 bits on the wire).
  static Header At(Frame type, int64_t position);
  // A header of type carrying flags: f0 is ZF0 (the last byte).
  static Header Flags(Frame type, uint8_t f0, uint8_t f1 = 0, uint8_t f2 = 0, uint8_t f3 = 0);
};

// Which bytes the sender escapes: ZDLE, DLE and the flow control
// characters always, CR after '@' (a telnet or modem escape could start
// there), and with controls set every byte whose low seven bits are below
// 32 (a receiver whose line eats control characters asks for that).
bool SenderEscapes(uint8_t byte, uint8_t previous, bool controls);

// Appends bytes to a frame being built, escaped as the receiver needs.
class Escaper {
 public:
  explicit Escaper(bool controls = false) { SetControls(controls); }
  void SetControls(bool controls);
  // Appends data escaped; the last byte is remembered for the CR rule.
  void Append(std::string& out, const uint8_t* data, size_t count);
  void Append(std::string& out, uint8_t byte) { Append(out, &byte, 1); }

 private:
  bool controls_ = false;
  uint8_t last_ = 0;
  // 0: as it is, 1: always escaped, 2: escaped after '@'.
  uint8_t rule_[256] = {};
};

// The hex form: type and bytes as lower-case hex digits with a CRC-16,
// CR LF, and XON for all but ZFIN and ZACK.
void EncodeHexHeader(const Header& header, std::string& out);
// The binary form with the check given (ZBIN for CRC-16, ZBIN32 for CRC-32).
void EncodeBinaryHeader(const Header& header, bool crc32, Escaper& escaper, std::string& out);
// A data subpacket: data escaped, ZDLE and the end, the check escaped, and
// XON after a ZCRCW.
void EncodeSubpacket(const uint8_t* data, size_t count, Packet end, bool crc32, Escaper& escaper,
                     std::string& out);

}  // namespace corvane
