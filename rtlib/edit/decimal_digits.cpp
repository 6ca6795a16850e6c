// Decimal expansion of reals (decimal_digits) and rounding of a digit string to a field
// position (round_digits), used by the real editor.
//
// std::to_chars produces the exactly rounded 17-digit expansion, but it breaks an exact
// tie (a value whose exact expansion has 18 significant digits, the last one a 5) towards
// an even 17th digit, where we round away from zero. Such ties are found exactly with
// integer arithmetic on the significand and exponent and expanded here instead.
#include "rtlib/edit/decimal_digits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace rtlib {

namespace {

constexpr uint64_t FRACTION_MASK = (uint64_t{1} << 52) - 1;
constexpr uint64_t QUIET_BIT = uint64_t{1} << 51;
constexpr int32_t EXPONENT_ALL_ONES = 0x7FF;
constexpr uint64_t TEN_TO_16 = 10000000000000000ull;
constexpr uint64_t TEN_TO_17 = 100000000000000000ull;
constexpr uint64_t TEN_TO_18 = 1000000000000000000ull;
// 5^25 < 2^59; with a significand below 2^53 every product fits in 128 bits.
constexpr int32_t MAX_TIE_POWER = 25;

constexpr uint32_t POWERS_OF_TEN_U32[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};

constexpr auto POWERS_OF_FIVE = [] {
  std::array<uint64_t, MAX_TIE_POWER + 1> powers{};
  powers[0] = 1;
  for (int32_t i = 1; i <= MAX_TIE_POWER; ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

// Copies text (with its NUL) into the form's digits.
void set_digits(DecimalForm& form, const char* text) {
  std::memcpy(form.digits, text, std::strlen(text) + 1);
}

void strip_trailing_zeros(char* digits, int32_t length) {
  while (length > 1 && digits[length - 1] == '0') --length;
  digits[length] = '\0';
}

// Writes the 17 digits of value (10^16 <= value < 10^17), without trailing zeros.
void write_seventeen_digits(char* digits, uint64_t value) {
  for (int32_t i = EXPANSION_DIGITS - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  strip_trailing_zeros(digits, EXPANSION_DIGITS);
}

// A finite non-zero value is significand * 2^binary_exponent. When its exact decimal
// expansion has exactly 18 significant digits (which then end in 5), fills the form with
// the 17 digits rounded away from zero and answers true.
//
// With the significand made odd, a value with binary_exponent >= 0 is an integer below
// 2^53 or an even number, so its expansion cannot end in a 5 at the 18th digit. Otherwise
// the value is significand * 5^n / 10^n (n = -binary_exponent), and its significant digits
// are those of the odd product significand * 5^n; that product has 18 digits only for
// n <= 25.
bool expand_exact_tie(uint64_t significand, int32_t binary_exponent, DecimalForm& form) {
  const int32_t zeros = std::countr_zero(significand);
  significand >>= zeros;
  binary_exponent += zeros;
  if (binary_exponent >= 0 || binary_exponent < -MAX_TIE_POWER) return false;
  const int32_t n = -binary_exponent;
  const unsigned __int128 product = static_cast<unsigned __int128>(significand) * POWERS_OF_FIVE[n];
  if (product < TEN_TO_17 || product >= TEN_TO_18) return false;
  // The 18th digit is 5 and nothing follows: drop it and round the 17th up.
  uint64_t rounded = static_cast<uint64_t>(product) / 10 + 1;
  form.exponent = 18 - n;
  if (rounded == TEN_TO_17) {
    rounded = TEN_TO_16;
    ++form.exponent;
  }
  write_seventeen_digits(form.digits, rounded);
  return true;
}

// Powers of ten as doubles, 10^-46 to 10^40 (exact from 10^0 to 10^22).
constexpr int32_t POWER_MIN = -46;
constexpr int32_t POWER_MAX = 40;
constexpr int32_t EXACT_POWER_MAX = 22;
constexpr auto POWERS_OF_TEN = [] {
  std::array<double, POWER_MAX - POWER_MIN + 1> powers{};
  // Each power from the exact integer 10^|k| (a long double holds 10^27 exactly, and the
  // rest are rounded once), divided for negative k.
  for (int32_t k = POWER_MIN; k <= POWER_MAX; ++k) {
    long double p = 1.0L;
    for (int32_t i = 0; i < (k < 0 ? -k : k); ++i) p *= 10.0L;
    powers[static_cast<size_t>(k - POWER_MIN)] = static_cast<double>(k < 0 ? 1.0L / p : p);
  }
  return powers;
}();

double power_of_ten(int32_t k) { return POWERS_OF_TEN[static_cast<size_t>(k - POWER_MIN)]; }

// magnitude * 10^k with each step exact but for one rounding: powers up to 10^22 are
// exact, so a larger k takes several steps (at most three roundings in all).
double scale_by_power_of_ten(double magnitude, int32_t k) {
  while (k > EXACT_POWER_MAX) {
    magnitude *= power_of_ten(EXACT_POWER_MAX);
    k -= EXACT_POWER_MAX;
  }
  while (k < -EXACT_POWER_MAX) {
    magnitude /= power_of_ten(EXACT_POWER_MAX);
    k += EXACT_POWER_MAX;
  }
  return k >= 0 ? magnitude * power_of_ten(k) : magnitude / power_of_ten(-k);
}

constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr double SCALED_MAX = 1e8;

// How far from a half the scaled value must lie for the short way to decide the rounding.
// The scaled value is below 10^7 and off by at most three roundings of a double (below
// 4e-9); the 17-digit expansion moves it by at most 5e-11.
constexpr double HALF_MARGIN = 1e-6;
// With the scaled value exact, only the 17-digit expansion moves it: by at most half a
// unit of its 17th digit, 5e-11 of the seventh digit's unit or less.
constexpr double EXACT_HALF_MARGIN = 1e-10;
constexpr int32_t MAX_EXACT_SCALE = 12;

}  // namespace

bool single_exponent(double value, DecimalForm& form) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const int32_t biased = static_cast<int32_t>((bits >> 52) & EXPONENT_ALL_ONES);
  if (biased == EXPONENT_ALL_ONES || biased == 0) return false;
  // Only a value that a 4-byte real holds exactly: at most 24 significant bits, none below
  // 2^-149, below 2^128.
  const int32_t zeros = std::countr_zero((bits & FRACTION_MASK) | (uint64_t{1} << 52));
  if (zeros < 29 || biased - 1075 + zeros < -149 || biased - 1023 > 127) return false;
  // 10^(X-1) <= magnitude < 10^X, X first estimated from the binary exponent. No value of
  // a 4-byte real lies near enough to a power of ten for the rounded powers to misplace
  // it, nor so near below one that its 17 digits round up to it.
  const double magnitude = std::bit_cast<double>(bits & ~(uint64_t{1} << 63));
  int32_t x = static_cast<int32_t>(((biased - 1023) * 78913) >> 18) + 1;  // log10(2) ~ 78913/2^18
  x = std::clamp(x, POWER_MIN + 1, POWER_MAX);
  while (x < POWER_MAX && magnitude >= power_of_ten(x)) ++x;
  while (x > POWER_MIN + 1 && magnitude < power_of_ten(x - 1)) --x;
  form.sign = (bits >> 63) != 0 ? '-' : ' ';
  form.finite = 1;
  form.exponent = x;
  form.digits[0] = '\0';
  return true;
}

int32_t round_single(double magnitude, int32_t expansion_exponent, int32_t position,
                     DecimalForm& form) {
  if (position < 1 || position > 7) return -1;
  const double scaled = scale_by_power_of_ten(magnitude, position - expansion_exponent);
  if (!(scaled < SCALED_MAX)) return -1;             // a misplaced exponent, which cannot happen
  const auto whole = static_cast<uint32_t>(scaled);  // scaled is positive: the floor
  const double fraction = scaled - whole;
  // For a scale from 10^0 to 10^12 the 24-bit significand times 5^k stays below 2^53, so
  // scaled is exact: an exact half rounds up, and anything else is decided unless the
  // 17-digit expansion could carry it onto the half.
  const int32_t scale = position - expansion_exponent;
  const bool exact = scale >= 0 && scale <= MAX_EXACT_SCALE;
  const double distance = std::fabs(fraction - 0.5);
  if (exact ? distance < EXACT_HALF_MARGIN && distance != 0 : distance < HALF_MARGIN) return -1;
  uint32_t rounded = whole + (fraction >= 0.5 ? 1u : 0u);
  int32_t carry = 0;
  if (rounded >= POWERS_OF_TEN_U32[position]) {  // all nines: "1" and zeros
    rounded = POWERS_OF_TEN_U32[position];
    ++form.exponent;
    carry = 1;
  }
  const int32_t length = position + carry;
  char* digit = form.digits + length;
  *digit = '\0';
  for (; rounded >= 10; rounded /= 100) {  // two digits at a time, from the last
    digit -= 2;
    std::memcpy(digit, DIGIT_PAIRS + 2 * (rounded % 100), 2);
  }
  if (digit > form.digits) *--digit = static_cast<char>('0' + rounded);
  return carry;
}

DecimalForm decimal_digits(double value) {
  DecimalForm form;
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const uint64_t fraction = bits & FRACTION_MASK;
  const int32_t biased = static_cast<int32_t>((bits >> 52) & EXPONENT_ALL_ONES);

  if (biased == EXPONENT_ALL_ONES) {
    form.sign = negative ? '-' : ' ';
    form.exponent = 1;
    form.finite = 0;
    if (fraction == 0) {
      set_digits(form, "1#INF");
    } else if ((fraction & QUIET_BIT) == 0) {
      set_digits(form, "1#SNAN");
    } else if (negative && fraction == QUIET_BIT) {
      set_digits(form, "1#IND");
    } else {
      set_digits(form, "1#QNAN");
    }
    return form;
  }
  if (biased == 0 && fraction == 0) {
    set_digits(form, "0");
    return form;
  }
  form.sign = negative ? '-' : ' ';

  const uint64_t significand = biased != 0 ? (fraction | (uint64_t{1} << 52)) : fraction;
  const int32_t binary_exponent = (biased != 0 ? biased : 1) - 1075;
  if (expand_exact_tie(significand, binary_exponent, form)) return form;

  // Scientific form of the magnitude with 16 digits after the point:
  // "d.dddddddddddddddde+XX" (two or three exponent digits).
  char text[40];
  const double magnitude = std::bit_cast<double>(bits & ~(uint64_t{1} << 63));
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, magnitude,
                                               std::chars_format::scientific, EXPANSION_DIGITS - 1);
  form.digits[0] = text[0];
  std::memcpy(form.digits + 1, text + 2, EXPANSION_DIGITS - 1);
  strip_trailing_zeros(form.digits, EXPANSION_DIGITS);

  const char* p = text + EXPANSION_DIGITS + 1;  // the 'e'
  const bool exponent_negative = p[1] == '-';
  int32_t exponent = 0;
  for (p += 2; p < r.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  form.exponent = (exponent_negative ? -exponent : exponent) + 1;
  return form;
}

int32_t round_digits(DecimalForm& form, int32_t position) {
  if (position < 0) position = 0;
  char* digits = form.digits;
  const int32_t length = static_cast<int32_t>(std::strlen(digits));
  if (length <= position) return 0;

  if (digits[position] < '5') {
    digits[position] = '\0';
    if (form.sign == '-') {
      bool all_zero = true;
      for (int32_t i = 0; i < position; ++i) all_zero = all_zero && digits[i] == '0';
      if (all_zero) form.sign = ' ';
    }
    return 0;
  }
  if (position == 0) {
    set_digits(form, "1");
    return 1;
  }
  digits[position] = '\0';
  for (int32_t i = position - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return 0;
    }
    digits[i] = '0';
  }
  // Every kept digit was a nine: they are zeros now, and a one goes in front.
  std::memmove(digits + 1, digits, static_cast<size_t>(position) + 1);
  digits[0] = '1';
  ++form.exponent;
  return 1;
}

}  // namespace rtlib
