// Text helpers shared by every part of the program. All texts are short
// strings of CP437 bytes; every result is cut at 255 bytes. In display text a
// "|" starts a three-character colour code that takes no room on screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace corvane {

ShortString IntToStr(int32_t n);

// A number is leading blanks, an optional sign, then decimal digits or "$"
// and hex digits, and nothing after, within 32 bits signed. ParseNumber says
// whether text is one; StrToIntOrZero gives 0 for anything that is not.
bool ParseNumber(std::string_view text, int32_t& value);
int32_t StrToIntOrZero(const ShortString& text);

ShortString UpperCaseText(const ShortString& text);
bool SameText(const ShortString& a, const ShortString& b);

// Blanks are byte 32 only.
ShortString TrimLeft(const ShortString& text);
ShortString TrimRight(const ShortString& text);
ShortString Trim(const ShortString& text);

void ReplaceChar(ShortString& text, char oldChar, char newChar);

// Returns the part before the first delimiter and removes it and the
// delimiter from text; without a delimiter returns all of text and empties it.
ShortString CutToken(ShortString& text, char delimiter);

// Returns the part after the last ch and shortens text to the part before it;
// without ch returns all of text and empties it.
ShortString SplitLast(ShortString& text, char ch);

// Length minus 3 for every "|".
int VisibleLength(const ShortString& text);

// Appends fill while the visible length is at most width, then the suffix.
ShortString PadVisible(const ShortString& text, const ShortString& suffix, char fill, int width);

// Leading blanks that centre text on an 80-column line.
ShortString CenterText(const ShortString& text);

// An 8.3 name made from a file name: last path component only, base cut to 8
// and extension to 3, characters DOS refuses replaced by "_".
ShortString ShortFileName(const ShortString& name);

}  // namespace corvane
