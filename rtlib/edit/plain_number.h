// Plain decimal numbers read sixteen bytes at a time: the classes of the bytes of a window
// (digits, points, blanks, separators) as one bit a byte, and the integer that the digits
// of a window make. The fast paths of list-directed and formatted real input use them to
// find a value's extent and its digits without a loop over its characters.
#pragma once

#include <emmintrin.h>

#include <array>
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

// The integers that the n digits (0 to 8) just before p and the m digits just before q
// make, the eight bytes before each readable: both words at once, the bytes in front of
// the digits masked to zeros (leading zero digits), then pairs, fours and the eights.
struct DigitRuns {
  uint64_t first;
  uint64_t second;
};
inline DigitRuns digits_before(const uint8_t* p, int32_t n, const uint8_t* q, int32_t m) {
  static_assert(std::endian::native == std::endian::little);
  static constexpr auto TOP_BYTES = [] {
    std::array<uint64_t, 9> masks{};
    for (int32_t k = 1; k <= 8; ++k) masks[k] = ~uint64_t{0} << (8 * (8 - k));
    return masks;
  }();
  const auto word = [](const uint8_t* at) {
    uint64_t x;
    std::memcpy(&x, at - 8, sizeof x);
    return static_cast<long long>(x);
  };
  const __m128i mask =
      _mm_set_epi64x(static_cast<long long>(TOP_BYTES[m]), static_cast<long long>(TOP_BYTES[n]));
  __m128i x =
      _mm_and_si128(_mm_sub_epi8(_mm_set_epi64x(word(q), word(p)), _mm_set1_epi8('0')), mask);
  // Each 16-bit lane: ten times its first digit (low byte) and its second.
  x = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(x, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
                    _mm_srli_epi16(x, 8));
  // Each 32-bit lane: a hundred times its first pair and its second.
  x = _mm_madd_epi16(x, _mm_set1_epi32(100 | (1 << 16)));
  // Each 64-bit lane: ten thousand times its first four and its second.
  x = _mm_add_epi64(_mm_mul_epu32(x, _mm_set1_epi64x(10000)), _mm_srli_epi64(x, 32));
  return {static_cast<uint64_t>(_mm_cvtsi128_si64(x)),
          static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)))};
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
