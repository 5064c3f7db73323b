// A clock for tests: time stands still until a test advances it, and every
// sleep advances it instead of waiting, so time-outs and key waits run at
// once. Monotonic and local time move together; local time rolls over
// midnight and the date like the real one.
//
//   FakeClock clock;          // installed for the life of the object
//   clock.SetLocal({2026, 12, 31, 4, 23, 59, 59, 900});
//   clock.Advance(200);       // now 1 January 2027, 00:00:00.100
//
// PacedClock is one whose sleeps can be told to take real time as well.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include "platform/clock.h"

namespace corvane {

class FakeClock : public Clock {
 public:
  explicit FakeClock(bool install = true) : installed_(install) {
    if (install) InstallClock(this);
  }
  ~FakeClock() override {
    if (installed_) InstallClock(nullptr);
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint64_t MonotonicMillis() override { return monotonic_; }
  LocalTime Now() override { return local_; }
  void SleepMillis(int millis) override {
    ++sleeps;
    sleptMillis += millis > 0 ? millis : 0;
    Advance(millis);
  }

  // Moves both clocks on.
  void Advance(int64_t millis) {
    if (millis <= 0) return;
    monotonic_ += static_cast<uint64_t>(millis);
    // Local time is kept as UTC-style calendar fields so that no time zone of
    // the machine running the tests gets in the way.
    std::tm fields{};
    fields.tm_year = local_.year - 1900;
    fields.tm_mon = local_.month - 1;
    fields.tm_mday = local_.day;
    fields.tm_hour = local_.hour;
    fields.tm_min = local_.minute;
    fields.tm_sec = local_.second;
    int64_t totalMillis = local_.millisecond + millis;
    std::time_t seconds = timegm(&fields) + static_cast<std::time_t>(totalMillis / 1000);
    gmtime_r(&seconds, &fields);
    local_ = LocalTime{fields.tm_year + 1900, fields.tm_mon + 1,
                       fields.tm_mday,        fields.tm_wday,
                       fields.tm_hour,        fields.tm_min,
                       fields.tm_sec,         static_cast<int>(totalMillis % 1000)};
  }

  void SetMonotonic(uint64_t millis) { monotonic_ = millis; }
  // The day of week in time is ignored and worked out from the date.
  void SetLocal(const LocalTime& time) {
    local_ = time;
    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    std::time_t seconds = timegm(&fields);
    gmtime_r(&seconds, &fields);
    local_.dayOfWeek = fields.tm_wday;
  }

  int sleeps = 0;           // SleepMillis calls so far
  int64_t sleptMillis = 0;  // their total

 private:
  bool installed_;
  uint64_t monotonic_ = 1'000'000;               // not 0, so "since start" arithmetic is exercised
  LocalTime local_{2026, 1, 5, 1, 12, 0, 0, 0};  // Monday 5 January 2026, noon
};

// For code that waits on a worker thread which sleeps for real, such as the
// dialer's connect. Unpaced, the waiting loop runs ahead of the worker, so
// fake seconds pass while a connect is still under way and every pause ends
// at once; paced, a key due at a fake time arrives after the worker has had
// that much real time.
class PacedClock : public FakeClock {
 public:
  void SleepMillis(int millis) override {
    if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(millis));
    FakeClock::SleepMillis(millis);
  }
  bool paced = false;
};

}  // namespace corvane
