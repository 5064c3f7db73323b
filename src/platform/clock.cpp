/*
 * Provides the system clock behind the Clock interface and sends every time helper through
 * whichever clock is installed. CurrentClock falls back to the never-freed SystemClock while no
 * test clock is set; the second and tick counts come from its monotonic milliseconds, the
 * time-of-day values from its local time.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace corvane {

namespace {

class SystemClock final : public Clock {
 public:
  uint64_t MonotonicMillis() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  LocalTime Now() override {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0, so both are moved to LocalTime's numbering.
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday,        local.tm_wday,
                     local.tm_hour,        local.tm_min,
                     local.tm_sec,         static_cast<int>(now.tv_usec / 1000)};
  }
  void SleepMillis(int millis) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
  }
};

Clock* installedClock = nullptr;  // none: the real clock

}  // namespace

Clock& RealClock() {
  // Deliberately never freed: a static object would be destroyed at exit
  // while a detached connect worker might still read it.
  static Clock* const clock = new SystemClock;
  return *clock;
}

void InstallClock(Clock* clock) {
  installedClock = clock;
}
Clock& CurrentClock() {
  return installedClock ? *installedClock : RealClock();
}

uint32_t SecondCount() {
  return SecondCount(CurrentClock());
}
uint32_t SecondCount(Clock& clock) {
  return static_cast<uint32_t>(clock.MonotonicMillis() / 1000);
}
uint32_t TickCount() {
  // Example: 2500 ms gives 2500 * 18 / 1000 = 45 ticks, worked out in 64 bits before the cast.
  return static_cast<uint32_t>(CurrentClock().MonotonicMillis() * 18 / 1000);
}

int32_t MillisOfDay() {
  LocalTime t = CurrentClock().Now();
  // Example: 13:05:07.250 gives ((13 * 60 + 5) * 60 + 7) * 1000 + 250 = 47107250.
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

int32_t SecondsOfDay() {
  return SecondsOfDay(CurrentClock());
}
int32_t SecondsOfDay(Clock& clock) {
  LocalTime t = clock.Now();
  return (t.hour * 60 + t.minute) * 60 + t.second;
}

}  // namespace corvane
