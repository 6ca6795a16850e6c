// The quick fields: the commonest output fields, written straight from their value with
// no edit buffer and no general digit machinery. A 4-byte real's digits come from one
// exact product in a double; the text is the one the general editor gives (edit_real,
// edit_integer), which the editors and the engines fall back to whenever a quick field
// does not serve. The engines write a quick field right-justified in place, in the
// record; edit_real answers it left-aligned.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "rtlib/edit/output_editing.h"

namespace rtlib {

// A quick field: a sign (or none), the integer digits (at least one), the point and the
// digits after it. Its digits are those of `digits`, the last `decimals` of them after the
// point, followed by `zeros` zeros; length counts it all.
struct QuickField {
  uint32_t digits = 0;
  int32_t decimals = 0;
  int32_t zeros = 0;
  int32_t length = 0;
  char sign = 0;  // '-', '+' or 0
};

namespace quick {

inline constexpr double SCALES[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
inline constexpr uint32_t POWERS_OF_TEN[] = {1,      10,      100,      1000,      10000,
                                             100000, 1000000, 10000000, 100000000, 1000000000};
inline constexpr uint32_t D_MAX = 7;                 // the most digits after the point of F
inline constexpr uint32_t ROUNDED_LIMIT = 10000000;  // 10^7: seven digits
inline constexpr uint32_t EXPONENT_ONE = 127;        // the biased exponent of 1.0
inline constexpr uint32_t EXPONENT_ALL_ONES = 0xFF;  // infinities and NaNs
// The list-directed field of a 4-byte real: 15 columns, six digits after the point.
inline constexpr int32_t LIST_SINGLE_W = 15;
inline constexpr int32_t LIST_SINGLE_D = 6;
// The list-directed field of an integer: 11 columns, room for any 4-byte value.
inline constexpr int32_t LIST_INTEGER_W = 11;

// Two-digit groups, "00" to "99", for writing digits two at a time.
inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digit count of v > 0: the bit length times log10(2) (1233 / 4096) is the
// count or one less.
inline int32_t digit_count(uint32_t v) {
  const int32_t t = ((32 - std::countl_zero(v)) * 1233) >> 12;
  return t + (v >= POWERS_OF_TEN[t] ? 1 : 0);
}

// Writes the digits of v backward, ending just before p (at least one digit); answers the
// first one.
inline char* write_digits_backward(char* p, uint32_t v) {
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, DIGIT_PAIRS + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, DIGIT_PAIRS + 2 * v, 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return p;
}

// Blanks in the w columns at out, before the field is written over them: a few
// overlapping stores for the usual widths.
inline void fill_blanks(char* out, int32_t w) {
  constexpr char BLANKS[] = "                ";  // 16
  if (w >= 8 && w <= 16) {
    std::memcpy(out, BLANKS, 8);
    std::memcpy(out + w - 8, BLANKS, 8);
  } else if (w >= 4 && w < 8) {
    std::memcpy(out, BLANKS, 4);
    std::memcpy(out + w - 4, BLANKS, 4);
  } else {
    std::memset(out, ' ', static_cast<size_t>(w));
  }
}

// The integer digit count X of a magnitude in [2^e, 2^(e+1)) is DIGITS_OF_BINADE[e] or one
// more (a binade holds at most one power of ten), for e from 0 to 23.
inline constexpr int32_t DIGITS_OF_BINADE[24] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4,
                                                 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 7};

// The eight decimal digits of v < 10^8 as characters, the first one in the lowest byte
// (so that storing the word writes them in reading order), leading zeros kept: the two
// halves of four digits, their hundreds and the rest, then their tens and units, each
// divided in all lanes at once by a multiplication and a shift that is exact for these
// ranges.
inline uint64_t eight_digits(uint32_t v) {
  const uint64_t halves = (v / 10000) | (uint64_t{v % 10000} << 32);
  const uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;  // lane / 100
  const uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;  // lane / 10
  return (tens | ((pairs - tens * 10) << 8)) + 0x3030303030303030ULL;
}

// A scaled magnitude rounded half up. scaled is below 2^24 and a multiple of 2^-23 (a
// magnitude of 1 or more times a power of ten), so scaled + 0.5 is exact in a double and
// its integer part is the rounded value.
inline uint32_t round_half_up(double scaled) { return static_cast<uint32_t>(scaled + 0.5); }

}  // namespace quick

// The Fw.d field (d digits after the point, scale factor k, plus: SP in force) of a 4-byte
// real (bits) when the quick way serves it: magnitude 1 or more, at most seven rounded
// digits, d from 0 to 7, no scale factor; answers false otherwise. The magnitude times
// 10^d is exact in a double (24 significant bits times at most 17), so rounding it half
// away from zero is the exact rounding, and the field's digits are those of the rounded
// integer: more than d of them, the magnitude being 1 or more. quick_fixed_serves is the
// descriptor's part, quick_fixed_value the value's part for a descriptor that it serves.
inline bool quick_fixed_serves(int32_t d, int32_t k) {
  return k == 0 && static_cast<uint32_t>(d) <= quick::D_MAX;
}
inline bool quick_fixed_value(uint32_t bits, int32_t d, uint8_t plus, QuickField& field) {
  const uint32_t biased = (bits >> 23) & quick::EXPONENT_ALL_ONES;
  if (biased < quick::EXPONENT_ONE || biased == quick::EXPONENT_ALL_ONES) return false;
  // A finite value: converting it raises no floating-point exception.
  const double scaled =
      static_cast<double>(std::bit_cast<float>(bits & 0x7FFFFFFFu)) * quick::SCALES[d];
  if (!(scaled < quick::ROUNDED_LIMIT)) return false;
  const uint32_t rounded = quick::round_half_up(scaled);
  if (rounded >= quick::ROUNDED_LIMIT) return false;
  char sign = plus != 0 ? '+' : 0;
  if ((bits >> 31) != 0) sign = '-';
  field.sign = sign;
  field.digits = rounded;
  field.decimals = d;
  field.zeros = 0;
  field.length = (sign != 0 ? 1 : 0) + quick::digit_count(rounded) + 1;
  return true;
}
inline bool quick_fixed_single(uint32_t bits, int32_t d, int32_t k, uint8_t plus,
                               QuickField& field) {
  return quick_fixed_serves(d, k) && quick_fixed_value(bits, d, plus, field);
}

// Whether quick F fields fit in w columns, one comparison a field: a field of n digits,
// the point and a sign or none fits when n + 1 (+ 1) <= w, that is when its digits are
// below 10^(w - 1) (10^(w - 2) with a sign). The same answer as field.length <= w.
class QuickFixedWidth {
 public:
  explicit QuickFixedWidth(int32_t w) : below_{limit(w - 1), limit(w - 2)} {}
  bool fits(const QuickField& field) const { return field.digits < below_[field.sign != 0]; }

 private:
  static uint32_t limit(int32_t n) {
    return n <= 0 ? 0 : (n >= 10 ? UINT32_MAX : quick::POWERS_OF_TEN[n]);
  }
  uint32_t below_[2];
};

// The list-directed field of a 4-byte real (15 columns, six digits after the point) when
// the quick way serves it: magnitude from 1 up to below 10^7, the F form (X digits before
// the point, six after it, X the digit count of the integer part); answers false
// otherwise. Its seven significant digits come from the magnitude times 10^(7-X), which is
// exact in a double; its fraction is a multiple of 2^-17 or coarser, so only an exact half
// lies near enough to a half for the 17-digit expansion to matter, and that rounds up
// either way. The positions past the seventh digit are zeros. A rounding to 10^7 would
// give 10^X, one integer digit more, as the general editor's carry does; no 4-byte real
// below 10^X lies within half a unit of the seventh digit of it, so none rounds so, but
// the field is right all the same.
inline bool quick_list_single(uint32_t bits, QuickField& field) {
  const uint32_t magnitude_bits = bits & 0x7FFFFFFFu;
  if (magnitude_bits < std::bit_cast<uint32_t>(1.0f) ||
      magnitude_bits >= std::bit_cast<uint32_t>(1e7f)) {
    return false;
  }
  const float magnitude = std::bit_cast<float>(magnitude_bits);
  // 10^(x-1) <= magnitude < 10^x; the powers up to 10^7 are exact floats.
  int32_t x = quick::DIGITS_OF_BINADE[(magnitude_bits >> 23) - quick::EXPONENT_ONE];
  if (magnitude >= static_cast<float>(quick::SCALES[x])) ++x;
  const double scaled = static_cast<double>(magnitude) * quick::SCALES[SINGLE_DIGIT_LIMIT - x];
  const uint32_t rounded = quick::round_half_up(scaled);
  const int32_t carry = rounded >= quick::ROUNDED_LIMIT ? 1 : 0;
  const bool negative = (bits >> 31) != 0;
  field.sign = negative ? '-' : 0;
  field.digits = rounded;
  field.decimals = SINGLE_DIGIT_LIMIT - x;
  field.zeros = x - 1;
  field.length = (negative ? 1 : 0) + x + carry + 1 + quick::LIST_SINGLE_D;
  return true;
}

// Writes a quick field right-justified in the w columns at out (w >= field.length), the
// columns before it blank.
inline void write_quick_field(const QuickField& field, char* out, int32_t w) {
  quick::fill_blanks(out, w);
  char* p = out + w;
  if (field.zeros > 0) {  // at most 6, in a field of 9 columns or more
    std::memcpy(p - 8, "00000000", 8);
    p -= field.zeros;
  }
  uint32_t v = field.digits;
  if (field.decimals & 1) {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  for (int32_t pairs = field.decimals >> 1; pairs > 0; --pairs) {
    p -= 2;
    std::memcpy(p, quick::DIGIT_PAIRS + 2 * (v % 100), 2);
    v /= 100;
  }
  *--p = '.';
  p = quick::write_digits_backward(p, v);
  if (field.sign != 0) p[-1] = field.sign;
}

// Writes the quick list-directed field of a 4-byte real (from quick_list_single)
// right-justified in the w columns at out, w 15 or 16, the columns before it blank: the
// text write_quick_field writes, with its digits laid out in a few word stores. X, the
// integer digit count, is zeros + 1; a carry (digits 10^7, X below 7) adds an integer
// digit.
//   eight digits S of the rounded value:   S0 S1 ... S7   (S0 '0', or '1' after a carry)
//   the field, ending at end = out + w:    [sign] [S0] S1..SX . SX+1..S7 0...0
inline void write_list_single_field(const QuickField& field, char* out, int32_t w) {
  constexpr uint64_t BLANKS = 0x2020202020202020ULL;
  constexpr uint64_t ZEROS = 0x3030303030303030ULL;
  const int32_t x = field.zeros + 1;
  const bool carry = field.digits >= quick::ROUNDED_LIMIT;
  const uint64_t s = quick::eight_digits(field.digits);
  char* const end = out + w;
  std::memcpy(out, &BLANKS, 8);
  std::memcpy(end - 8, &BLANKS, 8);
  std::memcpy(end - 8 - x, &s, 8);  // S0 at end-8-X, S1..SX the integer digits before the point
  // From the last integer digit on: SX, the point, SX+1..S7, zeros.
  const uint64_t after = (s >> (8 * x)) >> 8;  // SX+1..S7 in the low 7-X bytes
  const uint64_t zeros = ZEROS << (8 * (7 - x));
  const uint64_t tail = ((s >> (8 * x)) & 0xFF) | (uint64_t{'.'} << 8) | ((after | zeros) << 16);
  std::memcpy(end - 8, &tail, 8);
  if (!carry) end[-8 - x] = ' ';  // S0, a leading zero
  if (field.sign != 0) end[-9 - x + (carry ? 0 : 1)] = field.sign;
}

// The list-directed field of an integer (at least one digit, a minus sign, no plus)
// right-justified in the w columns at out (w >= 11, room for any value), the columns
// before it blank.
inline void write_integer_field(int32_t value, char* out, int32_t w) {
  const uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  quick::fill_blanks(out, w);
  char* const p = quick::write_digits_backward(out + w, v);
  if (value < 0) p[-1] = '-';
}

}  // namespace rtlib
