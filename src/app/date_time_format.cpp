#include "app/date_time_format.h"

#include "platform/clock.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

void ReplaceAll(const ShortString& value, const ShortString& token, ShortString& text) {
  if (token.empty()) return;
  // Each search starts again from the beginning, so a value can join the
  // text before it into a new token. A value that holds the token itself
  // would then be found for ever (no value of the formatter does); for such
  // a value the search goes on after the text just inserted instead.
  const bool selfContaining = value.view().find(token.view()) != std::string_view::npos;
  size_t from = 0;
  for (;;) {
    size_t at = text.view().find(token.view(), from);
    if (at == std::string_view::npos) return;
    ShortString result(text.view().substr(0, at));
    result += value;
    result += text.view().substr(at + token.size());
    text = result;
    if (selfContaining) from = at + value.size();
  }
}

ShortString TwoDigits(int32_t n) {
  ShortString text = IntToStr(n);
  if (text.size() == 1) return ShortString("0") + text;
  return text;
}

ShortString FormatDateTime(const ShortString& templateText, Clock& clock) {
  const LocalTime now = clock.Now();
  ShortString text = templateText;
  ReplaceAll(IntToStr(now.day), "%d", text);
  ReplaceAll(kDayNames[now.dayOfWeek % 7], "%D", text);
  ReplaceAll(IntToStr(now.month), "%m", text);
  ReplaceAll(kMonthNames[(now.month + 11) % 12], "%M", text);
  ReplaceAll(IntToStr(now.year), "%y", text);
  ReplaceAll(IntToStr(now.hour), "%H", text);
  ReplaceAll(TwoDigits(now.hour), "%zH", text);
  ReplaceAll(TwoDigits(now.day), "%zd", text);
  int hour12 = now.hour;
  const char* half = hour12 >= 12 ? "pm" : "am";
  if (hour12 > 12) hour12 -= 12;
  if (hour12 == 0) hour12 = 12;
  ReplaceAll(IntToStr(hour12), "%h", text);
  ReplaceAll(half, "%a", text);
  ReplaceAll(TwoDigits(now.minute), "%n", text);
  ReplaceAll(TwoDigits(now.second), "%s", text);
  ReplaceAll(TwoDigits(now.millisecond / 10), "%1", text);
  return text;
}

}  // namespace corvane
