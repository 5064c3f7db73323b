/*
 * Builds outgoing ZMODEM frames into a string. Hex headers always carry a CRC-16 as lower-case hex
 * digits. Binary headers and data subpackets take their check from FrameCheck and go through an
 * Escaper. The Escaper keeps the last byte sent across calls, so its CR-after-'@' rule holds
 * across a header, its data and their checks. Header helpers pack positions low byte first and
 * flags in reverse, and PositionNear widens a 32-bit wire position back to a file position.
 */
#include "transfer/zmodem_frames.h"

namespace corvane {

namespace {

// Writes the high nibble first, so 0x3A becomes "3a".
void PutHex(std::string& out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 15]);
}

}  // namespace

// Any Packet other than E, G or Q yields ZCRCW.
uint8_t EndByte(Packet end) {
  switch (end) {
    case Packet::ZCRCE:
      return ZCRCE;
    case Packet::ZCRCG:
      return ZCRCG;
    case Packet::ZCRCQ:
      return ZCRCQ;
    default:
      return ZCRCW;
  }
}

// Tries the wire value in near's 4 GB block and in the blocks on either side, and keeps the
// closest one that is not negative. Example: near = 2^32 - 10 and a wire value of 5 give base 0
// and best 5, but 2^32 + 5 is only 15 away, so it wins.
int64_t Header::PositionNear(int64_t near) const {
  constexpr int64_t kWrap = int64_t{1} << 32;
  const int64_t base = near >= 0 ? near - (near % kWrap) : 0;
  int64_t best = base + Position();
  for (int64_t candidate : {best - kWrap, best + kWrap}) {
    if (candidate < 0) continue;
    const int64_t distance = candidate > near ? candidate - near : near - candidate;
    const int64_t bestDistance = best > near ? best - near : near - best;
    if (distance < bestDistance) best = candidate;
  }
  return best;
}

Header Header::At(Frame type, int64_t position) {
  Header header;
  header.type = type;
  // Going through uint64_t keeps the low 32 bits, so a position of 2^32 + 7 travels as 7.
  const uint32_t wire = static_cast<uint32_t>(static_cast<uint64_t>(position));
  for (int i = 0; i < 4; ++i) header.bytes[i] = static_cast<uint8_t>(wire >> (8 * i));
  return header;
}

Header Header::Flags(Frame type, uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  Header header;
  header.type = type;
  header.bytes[0] = f3;
  header.bytes[1] = f2;
  header.bytes[2] = f1;
  header.bytes[3] = f0;
  return header;
}

bool SenderEscapes(uint8_t byte, uint8_t previous, bool controls) {
  // Masking with 0x7F means every escape rule also covers the same byte with its high bit set.
  const uint8_t low = byte & 0x7F;
  if (controls && low < 32) return true;
  return low == 16 || low == XON || low == XOFF || low == ZDLE ||
         (low == CR && (previous & 0x7F) == '@');
}

void Escaper::SetControls(bool controls) {
  controls_ = controls;
  // Builds a per-byte lookup once. Rule 2 marks bytes, here CR with or without the high bit, that
  // are escaped only after an '@'.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    if (SenderEscapes(byte, 0, controls))
      rule_[b] = 1;
    else if (SenderEscapes(byte, '@', controls))
      rule_[b] = 2;
    else
      rule_[b] = 0;
  }
}

void Escaper::Append(std::string& out, const uint8_t* data, size_t count) {
  size_t i = 0;
  while (i < count) {
    // Almost every byte goes as it is: such a run is appended whole.
    size_t run = i;
    while (run < count && rule_[data[run]] == 0) ++run;
    if (run > i) {
      out.append(reinterpret_cast<const char*>(data + i), run - i);
      last_ = data[run - 1];
      i = run;
      if (i == count) break;
    }
    // last_ stores the byte as it went out, so after an escape it holds the XORed value and not
    // the original.
    uint8_t byte = data[i++];
    if (rule_[byte] == 1 || (rule_[byte] == 2 && (last_ & 0x7F) == '@')) {
      out.push_back(static_cast<char>(ZDLE));
      byte ^= 0x40;
    }
    out.push_back(static_cast<char>(byte));
    last_ = byte;
  }
}

void EncodeHexHeader(const Header& header, std::string& out) {
  out.push_back(static_cast<char>(ZPAD));
  out.push_back(static_cast<char>(ZPAD));
  out.push_back(static_cast<char>(ZDLE));
  out.push_back(static_cast<char>(ZHEX));
  const auto type = static_cast<uint8_t>(header.type);
  // A hex header uses CRC-16 whatever the link's check is, so only crc[0] and crc[1] are written.
  FrameCheck check(false);
  check.Add(type);
  check.Add(header.bytes, 4);
  uint8_t crc[4];
  check.Finish(crc);
  PutHex(out, type);
  for (uint8_t byte : header.bytes) PutHex(out, byte);
  PutHex(out, crc[0]);
  PutHex(out, crc[1]);
  out.push_back(static_cast<char>(CR));
  out.push_back(static_cast<char>(LF));
  if (header.type != Frame::ZFIN && header.type != Frame::ZACK)
    out.push_back(static_cast<char>(XON));
}

void EncodeBinaryHeader(const Header& header, bool crc32, Escaper& escaper, std::string& out) {
  out.push_back(static_cast<char>(ZPAD));
  out.push_back(static_cast<char>(ZDLE));
  out.push_back(static_cast<char>(crc32 ? ZBIN32 : ZBIN));
  const auto type = static_cast<uint8_t>(header.type);
  FrameCheck check(crc32);
  check.Add(type);
  check.Add(header.bytes, 4);
  uint8_t crc[4];
  const size_t crcBytes = check.Finish(crc);
  escaper.Append(out, type);
  escaper.Append(out, header.bytes, 4);
  escaper.Append(out, crc, crcBytes);
}

void EncodeSubpacket(const uint8_t* data, size_t count, Packet end, bool crc32, Escaper& escaper,
                     std::string& out) {
  FrameCheck check(crc32);
  check.Add(data, count);
  const uint8_t endByte = EndByte(end);
  check.Add(endByte);
  uint8_t crc[4];
  const size_t crcBytes = check.Finish(crc);
  escaper.Append(out, data, count);
  // The end byte follows a bare ZDLE and is not escaped, because the receiver reads ZDLE plus an
  // end letter as the end of the subpacket. The check also covers this end byte.
  out.push_back(static_cast<char>(ZDLE));
  out.push_back(static_cast<char>(endByte));
  escaper.Append(out, crc, crcBytes);
  if (end == Packet::ZCRCW) out.push_back(static_cast<char>(XON));
}

}  // namespace corvane
