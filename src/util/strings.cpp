/*
 * Implements the text helpers on ShortString over three private pieces: Slice, which clamps its
 * range, and the byte searches FindFirst and FindLast, which return -1 when the byte is absent.
 * ReplaceChar, CutToken and SplitLast edit their argument; the rest return new texts.
 * StrToIntOrZero is ParseNumber with 0 on failure.
 */
#include "util/strings.h"

#include <array>
#include <cstdint>
#include <string>

namespace corvane {

namespace {

// Clamps from and count into the text, so out-of-range arguments give a shorter or empty text:
// Slice of "abc" from 2 for 9 is "c".
ShortString Slice(const ShortString& text, int from, int count) {
  if (from < 0) from = 0;
  if (from > text.size()) from = text.size();
  if (count > text.size() - from) count = text.size() - from;
  if (count < 0) count = 0;
  return ShortString(text.view().substr(from, count));
}

int FindFirst(const ShortString& text, char ch) {
  for (int i = 0; i < text.size(); ++i)
    if (text[i] == static_cast<uint8_t>(ch)) return i;
  return -1;
}

int FindLast(const ShortString& text, char ch) {
  for (int i = text.size() - 1; i >= 0; --i)
    if (text[i] == static_cast<uint8_t>(ch)) return i;
  return -1;
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ShortString IntToStr(int32_t n) {
  return ShortString(std::to_string(n));
}

bool ParseNumber(std::string_view text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Nothing left after the blanks, sign and "$", as in "-" or "$", means no number.
  if (i >= text.size()) return false;
  // The limit is one larger after a minus sign, so "-2147483648" parses while "2147483648" fails;
  // checking after every digit keeps the 64-bit sum far from overflow.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    int digit = base == 16 ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

int32_t StrToIntOrZero(const ShortString& text) {
  int32_t value = 0;
  return ParseNumber(text.view(), value) ? value : 0;
}

ShortString UpperCaseText(const ShortString& text) {
  ShortString result = text;
  // Only ASCII a-z change; bytes 128 and above keep their case.
  for (int i = 0; i < result.size(); ++i)
    if (result[i] >= 'a' && result[i] <= 'z') result.at(i) = static_cast<char>(result[i] - 32);
  return result;
}

bool SameText(const ShortString& a, const ShortString& b) {
  return UpperCaseText(a) == UpperCaseText(b);
}

ShortString TrimLeft(const ShortString& text) {
  int start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return Slice(text, start, text.size() - start);
}

ShortString TrimRight(const ShortString& text) {
  int end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return Slice(text, 0, end);
}

ShortString Trim(const ShortString& text) {
  return TrimRight(TrimLeft(text));
}

void ReplaceChar(ShortString& text, char oldChar, char newChar) {
  for (int i = 0; i < text.size(); ++i)
    if (text[i] == static_cast<uint8_t>(oldChar)) text.at(i) = newChar;
}

ShortString CutToken(ShortString& text, char delimiter) {
  int at = FindFirst(text, delimiter);
  if (at < 0) {
    ShortString all = text;
    text.clear();
    return all;
  }
  ShortString token = Slice(text, 0, at);
  // For "a,b,c" and ',' the token is "a" and text becomes "b,c".
  text = Slice(text, at + 1, text.size());
  return token;
}

ShortString SplitLast(ShortString& text, char ch) {
  int at = FindLast(text, ch);
  if (at < 0) {
    ShortString all = text;
    text.clear();
    return all;
  }
  ShortString tail = Slice(text, at + 1, text.size());
  text.resize(at);
  return tail;
}

int VisibleLength(const ShortString& text) {
  int length = text.size();
  // "||" alone gives 2 - 6 = -4, so the result can be negative.
  for (int i = 0; i < text.size(); ++i)
    if (text[i] == '|') length -= 3;
  return length;
}

// Filling stops at width + 1: "ab" with width 5 gets four fills.
ShortString PadVisible(const ShortString& text, const ShortString& suffix, char fill, int width) {
  ShortString result = text;
  // A full text cannot grow any more, so the fill also ends there.
  while (VisibleLength(result) <= width && !result.full()) result.push_back(fill);
  result.append(suffix);
  return result;
}

ShortString CenterText(const ShortString& text) {
  int visible = VisibleLength(text);
  // Rounds toward minus infinity: -3 gives -2, and 10 gives 5, so 35 blanks. At 80 or more
  // visible, blanks is at most 0 and none are added.
  int half = visible >= 0 ? visible / 2 : -((-visible + 1) / 2);  // rounded down
  int blanks = 40 - half;
  ShortString result;
  for (int i = 0; i < blanks; ++i) result.push_back(' ');
  result.append(text);
  return result;
}

ShortString ShortFileName(const ShortString& name) {
  ShortString text = name;
  // Only the first byte of the whole name changes; a dot-name after a slash reaches the branch for
  // a leading dot below.
  if (!text.empty() && text[0] == '.') text.at(0) = '_';
  ReplaceChar(text, '\\', '/');
  int slash = FindLast(text, '/');
  if (slash >= 0) text = Slice(text, slash + 1, text.size());

  ShortString result;
  if (FindFirst(text, '.') < 0) {
    result = text;
    // Without a dot, bytes past the 8th become the extension: "longfilename" gives
    // "longfile.name", cut below to "longfile.nam".
    if (result.size() > 8) result = Slice(result, 0, 8) + "." + Slice(result, 8, result.size());
  } else {
    // The extension comes after the last dot and the base before the first, so "archive.tar.gz"
    // gives "archive.gz".
    ShortString ext = Slice(text, FindLast(text, '.') + 1, text.size());
    ShortString base = Slice(text, 0, FindFirst(text, '.'));
    if (text[0] == '.') {
      result = ext;
    } else {
      result = Slice(base, 0, 8) + "." + Slice(ext, 0, 3);
    }
  }
  result = Slice(result, 0, 12);
  for (char bad : {'+', '/', ':', ';', '=', '\\'}) ReplaceChar(result, bad, '_');
  return result;
}

}  // namespace corvane
