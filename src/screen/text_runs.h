// The two inner loops of received text: finding where a run of printable
// bytes ends, and copying the run into screen cells. Art changes colour
// every few characters, so runs are short and of every length; a byte loop
// would mispredict its exit on nearly every run. With SSE2 both work on 16
// bytes at once; elsewhere they fall back to plain loops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "util/screen_types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane {

// A set of bytes that end a run, all of them control codes (below 32).
using RunStops = std::array<bool, 256>;

constexpr bool OnlyControlStops(const RunStops& stops) {
  for (int byte = 32; byte < 256; ++byte)
    if (stops[byte]) return false;
  return true;
}

// The first byte from p on that is in stops, or end.
inline const uint8_t* FindRunStop(const uint8_t* p, const uint8_t* end, const RunStops& stops) {
#if defined(__SSE2__)
  const __m128i belowSpace = _mm_set1_epi8(31);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Every stop is a control code, so only bytes up to 31 are looked up.
    unsigned controls = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, belowSpace), belowSpace)));
    while (controls != 0) {
      const unsigned i = static_cast<unsigned>(__builtin_ctz(controls));
      if (stops[p[i]]) return p + i;
      controls &= controls - 1;
    }
    p += 16;
  }
#endif
  while (p < end && !stops[*p]) ++p;
  return p;
}

// count characters from text into cells at dst, all in attribute attr.
// readable is how many bytes from text may be read and writable how many
// cells from dst lie in the screen (each at least count): with 16 of each, a
// run of up to 16 is written with no loop, the cells after it rewritten with
// what they hold.
inline void CopyCells(ScreenCell* dst, const uint8_t* text, size_t count, size_t readable,
                      size_t writable, uint8_t attr) {
#if defined(__SSE2__)
  if (count <= 16 && readable >= 16 && writable >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
    const __m128i n = _mm_set1_epi16(static_cast<short>(count));
    const __m128i inLow = _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), n);
    const __m128i inHigh = _mm_cmplt_epi16(_mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15), n);
    auto* cells = reinterpret_cast<__m128i*>(dst);
    const __m128i oldLow = _mm_loadu_si128(cells);
    const __m128i oldHigh = _mm_loadu_si128(cells + 1);
    const __m128i low = _mm_unpacklo_epi8(bytes, attrs);
    const __m128i high = _mm_unpackhi_epi8(bytes, attrs);
    _mm_storeu_si128(cells,
                     _mm_or_si128(_mm_and_si128(inLow, low), _mm_andnot_si128(inLow, oldLow)));
    _mm_storeu_si128(cells + 1,
                     _mm_or_si128(_mm_and_si128(inHigh, high), _mm_andnot_si128(inHigh, oldHigh)));
    return;
  }
#else
  (void)readable;
  (void)writable;
#endif
  for (size_t i = 0; i < count; ++i) dst[i] = ScreenCell{text[i], attr};
}

}  // namespace corvane
