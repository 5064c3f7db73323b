// The check a ZMODEM frame carries: CRC-16 (XMODEM polynomial, sent high
// byte first) or CRC-32 (IEEE 802.3, sent low byte first, inverted). Which
// one is chosen once per frame; the code that reads or writes frames never
// asks again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

uint16_t Crc16Update(uint16_t crc, uint8_t byte);
uint32_t Crc32Update(uint32_t crc, uint8_t byte);
// The same over a run of bytes, eight at a time where it can.
uint16_t Crc16Update(uint16_t crc, const uint8_t* data, size_t count);
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count);

class FrameCheck {
 public:
  explicit FrameCheck(bool crc32) : crc32_(crc32) { Start(); }

  void Start() { value_ = crc32_ ? 0xFFFFFFFFu : 0; }
  void Add(uint8_t byte) {
    value_ = crc32_ ? Crc32Update(value_, byte) : Crc16Update(static_cast<uint16_t>(value_), byte);
  }
  void Add(const uint8_t* data, size_t count) {
    value_ = crc32_ ? Crc32Update(value_, data, count)
                    : Crc16Update(static_cast<uint16_t>(value_), data, count);
  }
  // After the frame's check bytes went through Add as well: whether the
  // frame arrived whole.
  bool Good() const { return crc32_ ? value_ == kCrc32Residue : value_ == 0; }
  // The check bytes to send after what went through Add; returns how many.
  size_t Finish(uint8_t out[4]) const;
  // How many check bytes the frame carries.
  size_t Size() const { return crc32_ ? 4 : 2; }
  bool Crc32() const { return crc32_; }
  const char* Label() const { return crc32_ ? "CRC-32" : "CRC-16"; }

 private:
  // The register a good CRC-32 frame leaves behind.
  static constexpr uint32_t kCrc32Residue = 0xDEBB20E3;
  bool crc32_;
  uint32_t value_ = 0;
};

}  // namespace corvane
