// The start-up banner's tip: one of eight, a new random pick on every run.
#include "config/tips.h"

#include <cstdint>
#include <random>

#include "platform/clock.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"

namespace corvane {

namespace {

// Plain text, no pipe codes; a carriage return and line feed start a second
// line.
constexpr const char* kTips[] = {
    "Put your login name & pw in the phonebook, then press alt-l at the login prompt\r\n"
    "for a quick-login!",
    "To telnet to a specific port, just put it after a host name (ex: bbs.example.org 100)",
    "You can even use alt-G (grab) and alt-P (paste) while in backscroll!",
    "Most commands only work while in \"terminal-mode\", so quit the phonebook 1st.",
    "Check https://corvane.example.org/ frequently for new versions of Corv!",
    "Check out https://os2.example.net/ for some cool OS/2 stuff!!",
    "Please report all bugs at https://corvane.example.org/bugs",
    "Corv works great with netscape, just add the path and filename of Corv to the\r\n"
    "\"Telnet Application\" in the preferences..",
};
constexpr int kTipCount = sizeof(kTips) / sizeof(kTips[0]);
static_assert(kTipCount == 8);

int PickTip(Clock& clock) {
  // Seeded afresh from the clock on every call: two runs a moment apart
  // already see different tips.
  const uint64_t millis = clock.MonotonicMillis();
  const LocalTime now = clock.Now();
  std::seed_seq seed{static_cast<uint32_t>(millis), static_cast<uint32_t>(millis >> 32),
                     static_cast<uint32_t>(now.second * 1000 + now.millisecond)};
  std::mt19937 generator(seed);
  return std::uniform_int_distribution<int>(0, kTipCount - 1)(generator);
}

}  // namespace

void ShowTip(Clock& clock) {
  WriteLine();
  WritePipeLine("|03x|11x |07random words! |11x|03x|07");
  WriteLine(kTips[PickTip(clock)]);
}

}  // namespace corvane
