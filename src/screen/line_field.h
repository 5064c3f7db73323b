// The one-line text field used for every typed value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/short_string.h"

namespace corvane {

// Edits a text of at most maxLength characters in a field of width cells at
// column/row of the output window. The field shows fillChar in fillColour
// where there is no text; typed text is in textColour, the initial text in
// fillColour; a text longer than the field scrolls. Enter or Tab return the
// text as typed; Esc clears the field to fill characters and returns initial.
// Keys without a character, control codes and Delete are ignored. When
// given, cancelled says whether Esc ended it, for a caller whose initial text
// is itself a valid answer.
ShortString ReadLineField(uint8_t width, uint8_t maxLength, uint8_t column, uint8_t row,
                          uint8_t textColour, uint8_t fillColour, char fillChar,
                          const ShortString& initial, bool* cancelled = nullptr);
// The same for texts longer than a short string (a path up to the system's
// limit); the field scrolls the same way.
std::string ReadTextField(int width, size_t maxLength, uint8_t column, uint8_t row,
                          uint8_t textColour, uint8_t fillColour, char fillChar,
                          const std::string& initial, bool* cancelled = nullptr);

// The same field for a text to search: the initial text (the last search) is
// offered whole, so Enter alone takes it again, and the first character typed
// replaces it. Backspace, or a key without a character (an arrow, End),
// pressed first keeps it for editing, after which typing appends.
ShortString ReadSearchField(uint8_t width, uint8_t maxLength, uint8_t column, uint8_t row,
                            uint8_t textColour, uint8_t fillColour, char fillChar,
                            const ShortString& initial, bool* cancelled = nullptr);

}  // namespace corvane
