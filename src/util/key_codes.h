// What the key reader gives: a character code, or a zero followed by one of
// the PC scan codes below (which is why a scan code also reads as the letter
// with the same value where a prompt takes both).
#pragma once

#include <cstdint>

namespace corvane {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;

constexpr uint8_t kAltQ = 16;
constexpr uint8_t kAltW = 17;
constexpr uint8_t kAltE = 18;
constexpr uint8_t kAltR = 19;
constexpr uint8_t kAltT = 20;
constexpr uint8_t kAltI = 23;
constexpr uint8_t kAltP = 25;
constexpr uint8_t kAltA = 30;
constexpr uint8_t kAltS = 31;
constexpr uint8_t kAltD = 32;
constexpr uint8_t kAltF = 33;
constexpr uint8_t kAltG = 34;
constexpr uint8_t kAltH = 35;
constexpr uint8_t kAltJ = 36;
constexpr uint8_t kAltL = 38;
constexpr uint8_t kAltZ = 44;
constexpr uint8_t kAltX = 45;
constexpr uint8_t kAltC = 46;
constexpr uint8_t kAltB = 48;
constexpr uint8_t kAltM = 50;
constexpr uint8_t kF1 = 59;
constexpr uint8_t kF10 = 68;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgDn = 81;
constexpr uint8_t kIns = 82;
constexpr uint8_t kDel = 83;
constexpr uint8_t kCtrlEnd = 117;
constexpr uint8_t kAltEquals = 131;

}  // namespace corvane
