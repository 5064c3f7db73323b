// The seam for time. The real clock reads the system; tests install a fake
// one so that time-outs, key waits and clock texts run without sleeping.
#pragma once

#include <cstdint>

namespace corvane {

struct LocalTime {
  int year = 0, month = 0, day = 0;  // month 1-12, day 1-31
  int dayOfWeek = 0;                 // 0 = Sunday
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from a monotonic clock (no midnight wrap).
  virtual uint64_t MonotonicMillis() = 0;
  virtual LocalTime Now() = 0;
  virtual void SleepMillis(int millis) = 0;
};

// The clock in use; the real system clock until a test installs another.
// Only the user-interface thread looks it up: a test's clock may be swapped
// or destroyed at any moment, which a thread running beside it cannot see.
void InstallClock(Clock* clock);
Clock& CurrentClock();
// The system clock itself. It is never destroyed, so a detached worker that
// is handed it when it starts may go on using it until the process ends.
Clock& RealClock();

// Whole seconds of the monotonic millisecond count, for connect limits and
// the clock's redraw interval.
uint32_t SecondCount();
uint32_t SecondCount(Clock& clock);
// 18 ticks per second, for transfer time-outs and rates.
uint32_t TickCount();
// Local time of day in milliseconds.
int32_t MillisOfDay();
// Whole seconds of the local time of day.
int32_t SecondsOfDay();
int32_t SecondsOfDay(Clock& clock);

}  // namespace corvane
