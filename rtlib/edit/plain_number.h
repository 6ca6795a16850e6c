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

#include "rtlib/edit/input_conversion.h"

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

// The number that sixteen digit values make, one a byte, the first in the lowest byte:
// pairs, fours and eights by multiply-adds of 16-bit lanes, then the two eights.
inline uint64_t sixteen_digit_value(__m128i digits) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_set1_epi32(0x0001'000A);  // each pair: 10 * first + second
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), tens),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x0001'0064));  // 100, 1
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x0001'2710));  // 10000, 1
  const auto both = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
  return (both & 0xFFFF'FFFF) * DIGIT_POWERS[8] + (both >> 32);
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

// A real field of w columns whose point stands d columns before its end (1 <= d < w <= 16):
// blanks, an optional sign, digits, the point, d digits. It is read from the sixteen bytes
// that end with its last column (the field is their last w bytes), so that its point and
// its fraction stand in the same bytes whatever the field holds: the shape of such a field
// is computed once for its descriptor, and each field is then checked and converted
// without a loop.
struct FixedPointShape {
  __m128i in_field;         // 0xFF on the bytes of the field
  __m128i fraction;         // 0xFF on the bytes after the point
  uint32_t field;           // one bit for each byte of the field
  uint32_t point;           // the bit of the point's byte
  int32_t point_at;         // the point's byte among the sixteen
  int32_t width;            // w
  int32_t fraction_digits;  // d
  double divisor;           // 10^d
  double reciprocal;        // 10^-d, rounded
};

inline bool fixed_point_serves(int32_t w, int32_t d) {
  return d >= 1 && d < w && w <= WINDOW_BYTES;
}

// The powers 10^0 to 10^-15, each rounded to the nearest double.
inline constexpr double NEGATIVE_POWERS_OF_TEN[WINDOW_BYTES] = {
    1e0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
    1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};

// Sixteen bytes of 0 then sixteen of 0xFF: the sixteen from TAIL_MASKS + n have 0xFF on
// their last n.
inline constexpr uint8_t TAIL_MASKS[2 * WINDOW_BYTES] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The shape of a field of w columns with d digits after its point (fixed_point_serves).
inline FixedPointShape fixed_point_shape(int32_t w, int32_t d) {
  FixedPointShape s;
  s.in_field = load_window(TAIL_MASKS + w);
  s.fraction = load_window(TAIL_MASKS + d);
  s.field = 0xFFFFu & ~((1u << (WINDOW_BYTES - w)) - 1);
  s.point_at = WINDOW_BYTES - 1 - d;
  s.point = 1u << s.point_at;
  s.width = w;
  s.fraction_digits = d;
  s.divisor = EXACT_POWERS_OF_TEN[d];
  s.reciprocal = NEGATIVE_POWERS_OF_TEN[d];
  return s;
}

// The field of the given shape that ends at window + 15 (the sixteen bytes at window are
// readable): when it has that shape, answers true with its digits as one integer (the
// field read as a number times 10^d, at most 15 digits) and whether a minus sign leads it.
inline bool fixed_point_mantissa(const FixedPointShape& s, const uint8_t* window_start,
                                 uint64_t& mantissa, bool& negative) {
  if (window_start[s.point_at] != '.') return false;
  const __m128i window = load_window(window_start);
  // Digit values; the bytes that are no digit of the field become 0.
  const __m128i values = _mm_sub_epi8(window, _mm_set1_epi8('0'));
  const __m128i digit =
      _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values), s.in_field);
  const auto digits = static_cast<uint32_t>(_mm_movemask_epi8(digit));
  const uint32_t filled = s.field & ~window_bytes_equal(window, ' ');
  // Blanks only in front (the point is no blank), then perhaps a sign, then digits and
  // the point: any other point is neither.
  const uint32_t lead = filled & (0u - filled);
  const int c = window_start[__builtin_ctz(lead)];  // lead is not 0: the point is filled
  const bool sign = ((static_cast<unsigned>(c) - '+') & ~2u) == 0;  // '+' or '-'
  if (filled + lead != 1u << WINDOW_BYTES || digits != (filled ^ s.point ^ (sign ? lead : 0))) {
    return false;
  }
  // The digits before the point move up one byte onto it: the field's digits, in order,
  // end in the last byte.
  const __m128i kept = _mm_and_si128(values, digit);
  mantissa = sixteen_digit_value(_mm_or_si128(
      _mm_and_si128(s.fraction, kept), _mm_andnot_si128(s.fraction, _mm_slli_si128(kept, 1))));
  negative = c == '-';
  return true;
}

// The 8-byte real of a field of the given shape with these digits (fixed_point_mantissa):
// the one exact division. The quotient is not negative: a minus sign sets its sign bit
// (-0.0 for zero).
inline double fixed_point_double(const FixedPointShape& s, uint64_t mantissa, bool negative) {
  const double magnitude = static_cast<double>(mantissa) / s.divisor;
  return std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | uint64_t{negative} << 63);
}

// The value of the field of the given shape that ends at window_start + 15 (the sixteen
// bytes at window_start are readable), when it has that shape: the value that
// plain_real_field gives for the field. Answers false for any other field.
inline bool fixed_point_value(const FixedPointShape& s, const uint8_t* window_start,
                              double& value) {
  uint64_t mantissa;
  bool negative;
  if (!fixed_point_mantissa(s, window_start, mantissa, negative)) return false;
  value = fixed_point_double(s, mantissa, negative);
  return true;
}

// The 4-byte real of a field of the given shape with these digits (fixed_point_mantissa):
// the exact quotient of mantissa and 10^d rounded to a double, then to a 4-byte real, as
// the general reader stores it. The product of the mantissa and the rounded 10^-d lies
// within two units of the last place of that quotient, and the quotient rounded within
// half a unit, so both round to the same 4-byte real unless a value halfway between two
// 4-byte reals lies near: only then (the 29 bits that the 4-byte real drops within four
// units of their half) does the division decide.
inline float fixed_point_single(const FixedPointShape& s, uint64_t mantissa, bool negative) {
  const auto m = static_cast<double>(mantissa);
  double magnitude = m * s.reciprocal;
  constexpr uint64_t DROPPED = (uint64_t{1} << 29) - 1;  // 53 - 24 bits
  constexpr uint64_t HALF = uint64_t{1} << 28;
  if ((std::bit_cast<uint64_t>(magnitude) & DROPPED) - (HALF - 4) <= 8) magnitude = m / s.divisor;
  const auto single = static_cast<float>(magnitude);
  return std::bit_cast<float>(std::bit_cast<uint32_t>(single) | uint32_t{negative} << 31);
}

}  // namespace rtlib
