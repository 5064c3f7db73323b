/*
 * Checks the date and time template formatter against a fake clock, the in-place replacement
 * helper and two-digit padding. Each formatter case sets the clock's local time and compares the
 * expanded template.
 */
#include "app/date_time_format.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_clock.h"

namespace corvane {
namespace {

struct Case {
  LocalTime at;
  const char* templateText;
  const char* expected;
};

TEST(FormatDateTimeTest, TokensInTheirOrder) {
  // %h is the 12-hour hour, where hour 0 shows 12 am and hour 12 shows 12 pm. %1 is hundredths of
  // a second, so 990 ms gives 99.
  const Case cases[] = {
      {{2000, 7, 5, 0, 8, 4, 9, 0}, "%D %zd-%M-%y %zH:%n:%s", "Wed 05-Jul-2000 08:04:09"},
      {{2026, 3, 7, 0, 9, 0, 0, 0}, "%d%d", "77"},
      {{2026, 3, 7, 0, 9, 0, 0, 0}, "%zH %H", "09 9"},
      {{2026, 12, 13, 0, 21, 5, 0, 0}, "%h:%n %a", "9:05 pm"},
      {{2026, 12, 13, 0, 0, 30, 0, 0}, "%h:%n %a", "12:30 am"},
      {{2026, 12, 13, 0, 12, 0, 0, 0}, "%h:%n %a", "12:00 pm"},
      {{2026, 1, 31, 0, 23, 59, 58, 990}, "%m/%d %1", "1/31 99"},
      {{2026, 1, 31, 0, 23, 59, 58, 990}, "no tokens here", "no tokens here"},
      // "%%d" is "%15" after the day, and then its "%1" is the hundredths.
      {{2026, 6, 15, 0, 10, 0, 0, 420}, "%%d", "425"},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    clock.SetLocal(c.at);
    EXPECT_EQ(FormatDateTime(c.templateText, clock).str(), c.expected) << c.templateText;
  }
}

TEST(ReplaceAllTest, ReplacesEveryOccurrenceAndEndsForASelfContainingValue) {
  ShortString text = "a-b-c";
  ReplaceAll("+", "-", text);
  EXPECT_EQ(text.str(), "a+b+c");
  // The value is inserted and the search resumes after it, so each x becomes xx and "xx" grows to
  // "xxxx".
  text = "xx";
  ReplaceAll("xx", "x", text);  // would never end if searched from the start
  EXPECT_EQ(text.str(), "xxxx");
  // 250 a's would each become ten b's, giving 2500 characters, but the result is held at 255.
  text = ShortString(std::string(250, 'a'));
  ReplaceAll("bbbbbbbbbb", "a", text);  // every result is cut at 255
  EXPECT_EQ(text.size(), 255);
}

// Only values below 10 gain a leading zero, and 123 keeps all three digits.
TEST(TwoDigitsTest, PadsOneDigit) {
  EXPECT_EQ(TwoDigits(0).str(), "00");
  EXPECT_EQ(TwoDigits(7).str(), "07");
  EXPECT_EQ(TwoDigits(42).str(), "42");
  EXPECT_EQ(TwoDigits(123).str(), "123");
}

}  // namespace
}  // namespace corvane
