// What the key reader gives: a character code, or a zero followed by one of
// the PC scan codes below (which is why a scan code also reads as the letter
// with the same value where a prompt takes both).
#pragma once

#include <cstdint>

namespace corvane {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;

constexpr uint8_t kF1 = 59;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgDn = 81;
constexpr uint8_t kDel = 83;

}  // namespace corvane
