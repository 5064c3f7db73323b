// A small template expander for the local date and time ("%h:%n %a").
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace corvane {

class Clock;

// The template with every token replaced by the clock's local date and
// time, read once: %d %D %m %M %y %H %zH %zd %h %a %n %s %1, each over the whole text in
// that order (so a value can join the text around it into a later token).
ShortString FormatDateTime(const ShortString& templateText, Clock& clock);

// Replaces every occurrence of token in text by value, searching again from
// the start after each replacement.
void ReplaceAll(const ShortString& value, const ShortString& token, ShortString& text);

// Decimal text of n with a leading "0" when it is one character long.
ShortString TwoDigits(int32_t n);

}  // namespace corvane
