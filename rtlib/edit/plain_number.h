// Plain decimal numbers read sixteen bytes at a time: the classes of the bytes of a window
// (digits, points, blanks, separators) as one bit a byte, and the integer that the digits
// of a window make. The fast paths of list-directed and formatted real input use them to
// find a value's extent and its digits without a loop over its characters.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace rtlib {

inline constexpr int32_t WINDOW_BYTES = 16;

// The sixteen bytes at p (all of them readable).
inline __m128i load_window(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit i set where byte i of the window is c.
inline uint32_t window_bytes_equal(__m128i window, char c) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(window, _mm_set1_epi8(c))));
}

// Bit i set where byte i of the window is a decimal digit (bytes of 128 and more compare
// as negative, below '0').
inline uint32_t window_digits(__m128i window) {
  const __m128i above = _mm_cmpgt_epi8(window, _mm_set1_epi8('0' - 1));
  const __m128i below = _mm_cmplt_epi8(window, _mm_set1_epi8('9' + 1));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(above, below)));
}

inline constexpr uint64_t DIGIT_POWERS[9] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};

// The number that eight digit values make, one a byte, the first in the lowest byte: pairs,
// then fours, then the eight, each step one multiplication.
inline uint64_t eight_digit_value(uint64_t x) {
  x = x * 10 + (x >> 8);
  return (((x & 0x000000FF000000FF) * (100 + (1000000ull << 32))) +
          (((x >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32)))) >>
         32;
}

// The integer that the n digits (0 to 8) at p make; eight bytes at p are readable. The
// digits move to the top bytes, and the zeros below them are leading zero digits.
inline uint64_t digits_value(const uint8_t* p, int32_t n) {
  static_assert(std::endian::native == std::endian::little);
  if (n == 0) return 0;
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return eight_digit_value((x ^ 0x3030303030303030) << (8 * (8 - n)));
}

// The bytes that the digits of text[start..end) need readable after text: those of a
// point's two sides, eight at a time.
inline constexpr int32_t DIGITS_READ_AHEAD = WINDOW_BYTES + 8;

// The integer that the digits of text[start..end) make, the byte at point (start <= point
// < end; -1 for none) left out; every other byte there is a digit. Each side of the point
// takes at most eight digits (false otherwise); the result is then exact.
inline bool plain_digits_value(const uint8_t* text, int32_t start, int32_t end, int32_t point,
                               uint64_t& value) {
  const int32_t whole_end = point >= 0 ? point : end;
  const int32_t whole = whole_end - start;
  const int32_t fraction = point >= 0 ? end - point - 1 : 0;
  if (whole > 8 || fraction > 8) return false;
  value = digits_value(text + start, whole) * DIGIT_POWERS[fraction] +
          digits_value(text + point + 1, fraction);
  return true;
}

}  // namespace rtlib
