// Numeric input conversion: integer, logical and real texts into the current item
// element. Called by the list-directed READ engine and the format-directed input loop
// (and the format compiler for its numbers) once the text of a value is complete.
#include "rtlib/edit/input_conversion.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "rtlib/edit/edit_buffer.h"
#include "rtlib/edit/edit_descriptor.h"
#include "rtlib/edit/format_program.h"
#include "rtlib/edit/plain_number.h"
#include "rtlib/io/executor.h"
#include "rtlib/services/errors.h"

namespace rtlib {

namespace {

// Error codes raised here.
constexpr int32_t ERR_INTEGER_OVERFLOW = 4;
constexpr int32_t ERR_INTEGER_CHARACTER = 5;
constexpr int32_t ERR_REAL_OVERFLOW = 6;
constexpr int32_t ERR_REAL_LEFT_OVER = 7;
constexpr int32_t ERR_REAL4_RANGE = 8;
constexpr int32_t ERR_REAL_DESCRIPTOR = 17;
constexpr int32_t ERR_SECOND_RADIX_MARK = 28;
constexpr int32_t ERR_RADIX_RANGE = 29;
constexpr int32_t ERR_LOGICAL = 79;

constexpr char CTRL_Z = 26;
constexpr int32_t MAX_SIGNIFICANT_DIGITS = 24;
constexpr int32_t MANTISSA_DIGITS_MAX = 19;  // as many as a 64-bit integer always holds
// Written exponents are accumulated up to this magnitude; a larger one counts as one more.
constexpr int32_t EXPONENT_CAP = 5200;
// Largest magnitude a 4-byte real holds, as a double.
constexpr double REAL4_MAX = 3.402823466385289e38;
// Mantissas below this have at most EXACT_MANTISSA_DIGITS digits.
constexpr uint64_t EXACT_MANTISSA_LIMIT = 1'000'000'000'000'000;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of radixes up to 36, or 36 when it is none.
constexpr uint32_t radix_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A' + 10);
  return 36;
}

IntegerParseResult fail(IntegerParseStatus status) { return IntegerParseResult{0, status}; }

int32_t apply_sign(uint32_t pattern, bool negative) {
  // Unsigned negation wraps as the 32-bit pattern arithmetic requires.
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

// Digits after "#" in radix b (the cursor stands after the "#").
IntegerParseResult parse_radix_digits(const char* p, uint32_t radix, bool negative) {
  // Radix 10 keeps the signed 31-bit accumulation of plain decimal text; other radixes
  // fill the whole 32-bit pattern.
  const uint32_t limit = radix == 10 ? 214748364u : UINT32_MAX / radix;
  const uint32_t ceiling = radix == 10 ? static_cast<uint32_t>(INT32_MAX) : UINT32_MAX;
  uint32_t value = 0;
  for (;; ++p) {
    const char c = *p;
    if (c == '\0') return IntegerParseResult{apply_sign(value, negative), IntegerParseStatus::Ok};
    if (c == '#') return fail(IntegerParseStatus::SecondRadixMark);
    const uint32_t digit = radix_digit(c);
    if (digit >= radix) return fail(IntegerParseStatus::InvalidCharacter);
    if (value > limit) return fail(IntegerParseStatus::Overflow);
    value *= radix;
    if (digit > ceiling - value) return fail(IntegerParseStatus::Overflow);
    value += digit;
  }
}

// Writes the bytes of a value into the current element.
template <typename T>
void store_element(T value) {
  std::memcpy(exec_state.item.addr, &value, sizeof value);
}

// The significant digits of a real text and what the scan found besides. The digits kept
// (at most 24, leading zeros not counted) stand in the text: int_count of them from
// int_digits, then frac_count from frac_digits.
struct ScannedDecimal {
  const char* int_digits = nullptr;
  const char* frac_digits = nullptr;
  int32_t int_count = 0;
  int32_t frac_count = 0;
  int32_t count = 0;      // int_count + frac_count
  uint64_t mantissa = 0;  // the kept digits as an integer, when there are at most 19
  int64_t exponent = 0;   // value = kept digits as an integer * 10^exponent
  bool negative = false;
  bool any_digit = false;  // the mantissa held at least one digit (zeros included)
  bool has_point = false;
  bool has_exponent = false;
  const char* end = nullptr;  // first character not consumed
};

// The integer that n digits at p make, accumulated onto value.
uint64_t accumulate_digits(uint64_t value, const char* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) value = value * 10 + static_cast<uint64_t>(p[i] - '0');
  return value;
}

// Accepts an exponent at p (letter and signed digits, or a sign and digits) and answers
// the character after it, or p itself when no valid exponent stands there.
const char* scan_exponent(const char* p, const char* end, int32_t& exponent) {
  const char* q = p;
  if (q < end && (*q == 'E' || *q == 'e' || *q == 'D' || *q == 'd')) ++q;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  } else if (q == p) {
    return p;  // neither a letter nor a sign
  }
  if (q == end || !is_digit(*q)) return p;
  int32_t value = 0;
  for (; q < end && is_digit(*q); ++q) {
    if (value <= EXPONENT_CAP) value = value * 10 + (*q - '0');
  }
  if (value > EXPONENT_CAP) value = EXPONENT_CAP + 1;
  exponent = negative ? -value : value;
  return q;
}

ScannedDecimal scan_mantissa_and_exponent(const char* begin, const char* end) {
  ScannedDecimal s;
  const char* p = begin;
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  if (p < end && (*p == '+' || *p == '-')) {
    s.negative = *p == '-';
    ++p;
  }
  // The digits before and after the point. Leading zeros are not significant: after the
  // point each one lowers the exponent. Of the rest the first 24 are kept; a digit dropped
  // before the point still raises the exponent, one dropped after it is ignored.
  const char* const int_begin = p;
  while (p < end && is_digit(*p)) ++p;
  const char* const int_end = p;
  const char* frac_begin = p;
  if (p < end && *p == '.') {
    s.has_point = true;
    frac_begin = ++p;
    while (p < end && is_digit(*p)) ++p;
  }
  const char* const frac_end = p;
  s.any_digit = int_end > int_begin || frac_end > frac_begin;
  const char* first = int_begin;
  while (first < int_end && *first == '0') ++first;
  if (first < int_end) {
    const auto significant = static_cast<int32_t>(int_end - first);
    s.int_count = std::min(significant, MAX_SIGNIFICANT_DIGITS);
    s.exponent = significant - s.int_count;
    s.int_digits = first;
    first = frac_begin;
  } else {
    first = frac_begin;
    while (first < frac_end && *first == '0') ++first;
    s.exponent = -(first - frac_begin);
  }
  s.frac_count =
      std::min(static_cast<int32_t>(frac_end - first), MAX_SIGNIFICANT_DIGITS - s.int_count);
  s.frac_digits = first;
  s.exponent -= s.frac_count;
  s.count = s.int_count + s.frac_count;
  if (s.count <= MANTISSA_DIGITS_MAX) {
    s.mantissa = accumulate_digits(accumulate_digits(0, s.int_digits, s.int_count), s.frac_digits,
                                   s.frac_count);
  }
  if (!s.any_digit) {
    s.end = begin;
    return s;
  }
  int32_t written = 0;
  const char* after = scan_exponent(p, end, written);
  if (after != p) {
    s.has_exponent = true;
    s.exponent += written;
    p = after;
  }
  s.end = p;
  return s;
}

// Decimal exponents of the leading digit beyond which no double is near: above it the
// value overflows, below it it rounds to zero. The exact step decides everything between.
constexpr int64_t LEAD_EXPONENT_MAX = 310;
constexpr int64_t LEAD_EXPONENT_MIN = -330;

// The correctly rounded double of digits * 10^exponent, with the range flags.
void convert_digits(const ScannedDecimal& s, RealScanResult& result) {
  if (s.count == 0) {
    result.value = s.negative ? -0.0 : 0.0;
    return;
  }
  const int64_t lead = s.exponent + s.count;  // value = 0.d1d2... * 10^lead
  double value = 0.0;
  if (exact_decimal_value(s.mantissa, s.count, s.exponent, value)) {
    // rounded once, and values of this size are never denormal
  } else if (lead > LEAD_EXPONENT_MAX) {
    result.flags |= SCAN_OVERFLOW;
    value = std::numeric_limits<double>::infinity();
  } else if (lead < LEAD_EXPONENT_MIN) {
    result.flags |= SCAN_UNDERFLOW;
  } else {
    // digits, "e", the exponent: at most 24 + 1 + 4 characters.
    char text[MAX_SIGNIFICANT_DIGITS + 16];
    if (s.int_count > 0) std::memcpy(text, s.int_digits, static_cast<size_t>(s.int_count));
    if (s.frac_count > 0) {
      std::memcpy(text + s.int_count, s.frac_digits, static_cast<size_t>(s.frac_count));
    }
    char* p = text + s.count;
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, s.exponent).ptr;
    const std::from_chars_result r = std::from_chars(text, p, value);
    if (r.ec == std::errc::result_out_of_range) {
      if (lead > 0) {
        result.flags |= SCAN_OVERFLOW;
        value = std::numeric_limits<double>::infinity();
      } else {
        result.flags |= SCAN_UNDERFLOW;
        value = 0.0;
      }
    } else if (std::fpclassify(value) != FP_NORMAL) {
      result.flags |= SCAN_UNDERFLOW;  // a denormal
    }
  }
  result.value = s.negative ? -value : value;
}

}  // namespace

IntegerParseResult parse_integer_text(const char* text) {
  if (std::strcmp(text, "-2147483648") == 0) {
    return IntegerParseResult{INT32_MIN, IntegerParseStatus::Ok};
  }
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint32_t value = 0;  // stays within 0..INT32_MAX
  bool any_digit = false;
  for (;; ++p) {
    const char c = *p;
    if (c == '\0' || c == CTRL_Z) {
      return IntegerParseResult{apply_sign(value, negative), IntegerParseStatus::Ok};
    }
    if (c == '#') {
      const uint32_t radix = any_digit ? value : 16;
      if (radix < 2 || radix > 36) return fail(IntegerParseStatus::RadixOutOfRange);
      return parse_radix_digits(p + 1, radix, negative);
    }
    if (!is_digit(c)) return fail(IntegerParseStatus::InvalidCharacter);
    if (value > 214748364u) return fail(IntegerParseStatus::Overflow);
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > static_cast<uint32_t>(INT32_MAX)) return fail(IntegerParseStatus::Overflow);
    any_digit = true;
  }
}

int32_t convert_integer_value(int32_t length) {
  if (length < 0) length = 0;
  if (length > EDIT_VALUE_MAX) length = EDIT_VALUE_MAX;
  edit_buffer.text[length] = '\0';
  const IntegerParseResult r = parse_integer_text(edit_buffer.text);
  switch (r.status) {
    case IntegerParseStatus::Ok: return r.value;
    case IntegerParseStatus::Overflow: raise_error(ERR_INTEGER_OVERFLOW, exec_state.kind);
    case IntegerParseStatus::SecondRadixMark: raise_error(ERR_SECOND_RADIX_MARK, exec_state.kind);
    case IntegerParseStatus::RadixOutOfRange: raise_error(ERR_RADIX_RANGE, exec_state.kind);
    case IntegerParseStatus::InvalidCharacter: break;
  }
  raise_error(ERR_INTEGER_CHARACTER, exec_state.kind);
}

void store_integer_item(int32_t value) {
  switch (exec_state.item.type) {
    case 1:
      if (value < INT8_MIN || value > INT8_MAX) raise_error(ERR_INTEGER_OVERFLOW, exec_state.kind);
      store_element(static_cast<int8_t>(value));
      return;
    case 2:
      if (value < INT16_MIN || value > INT16_MAX) {
        raise_error(ERR_INTEGER_OVERFLOW, exec_state.kind);
      }
      store_element(static_cast<int16_t>(value));
      return;
    default: store_element(value); return;
  }
}

void convert_logical_value() {
  const char* text = edit_buffer.text;
  const char c = text[0] == '.' ? text[1] : text[0];
  uint8_t value = 0;
  if (c == 'T' || c == 't') {
    value = 1;
  } else if (c != 'F' && c != 'f') {
    raise_error(ERR_LOGICAL, exec_state.kind);
  }
  *exec_state.item.addr = value;  // the other bytes of a 2- or 4-byte logical stay
}

void convert_logical_value(int32_t length) {
  if (length < 0) length = 0;
  if (length > EDIT_VALUE_MAX) length = EDIT_VALUE_MAX;
  edit_buffer.text[length] = '\0';
  convert_logical_value();
}

RealScanResult scan_decimal_text(const char* text, int32_t exponent_adjust,
                                 int32_t implied_digits) {
  const size_t length = std::strlen(text);
  const int32_t bounded =
      length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
  return scan_decimal_text(text, bounded, exponent_adjust, implied_digits);
}

RealScanResult scan_decimal_text(const char* text, int32_t length, int32_t exponent_adjust,
                                 int32_t implied_digits) {
  RealScanResult result;
  if (length < 0) length = 0;
  // A NUL inside the length is a character that fits no number: it is left over.
  const char* end = text + length;
  ScannedDecimal s = scan_mantissa_and_exponent(text, end);
  result.consumed = static_cast<int32_t>(s.end - text);
  if (s.end != end) result.flags |= SCAN_UNCONSUMED;
  if (!s.any_digit) {
    result.flags |= SCAN_NO_DIGITS;
    return result;
  }
  if (!s.has_exponent) s.exponent += exponent_adjust;
  if (!s.has_point) s.exponent -= implied_digits;
  convert_digits(s, result);
  return result;
}

bool plain_real_field(const uint8_t* field, int32_t w, int32_t implied_digits, double& value) {
  const uint8_t* p = field;
  const uint8_t* const end = field + w;
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t mantissa = 0;
  int32_t digits = 0;       // all digits, for the check that there is one
  int32_t significant = 0;  // digits from the first non-zero one
  int32_t after_point = -1;
  for (; p < end; ++p) {
    const uint32_t d = static_cast<uint32_t>(*p) - '0';
    if (d < 10) {
      ++digits;
      if (significant != 0 || d != 0) {
        if (++significant > EXACT_MANTISSA_DIGITS) return false;
        mantissa = mantissa * 10 + d;
      }
      if (after_point >= 0) ++after_point;
    } else if (*p == '.' && after_point < 0) {
      after_point = 0;
    } else {
      break;
    }
  }
  while (p < end && *p == ' ') ++p;
  if (p != end || digits == 0) return false;
  const int64_t exponent = after_point >= 0 ? -after_point : -int64_t{implied_digits};
  if (!exact_decimal_value(mantissa, significant, exponent, value)) return false;
  if (negative) value = -value;
  return true;
}

bool plain_real_window(const uint8_t* field, int32_t w, int32_t implied_digits, double& value) {
  const __m128i window = load_window(field);
  const uint32_t in_field = (1u << w) - 1;
  const uint32_t filled = ~window_bytes_equal(window, ' ') & in_field;
  if (filled == 0) return false;
  // The characters between the first and the last that are no blanks: blanks only around.
  const int32_t first = std::countr_zero(filled);
  const int32_t end = 32 - std::countl_zero(filled);
  if (filled != (1u << end) - (1u << first)) return false;
  const bool sign = field[first] == '+' || field[first] == '-';
  const int32_t start = first + (sign ? 1 : 0);
  const uint32_t body = filled & ~((1u << start) - 1);
  const uint32_t digits = window_digits(window) & body;
  const uint32_t points = window_bytes_equal(window, '.') & body;
  if (digits == 0 || (digits | points) != body || (points & (points - 1)) != 0) return false;
  const int32_t point = points != 0 ? std::countr_zero(points) : -1;
  uint64_t mantissa;
  if (!plain_digits_value(field, start, end, point, mantissa) || mantissa >= EXACT_MANTISSA_LIMIT) {
    return false;
  }
  const int64_t exponent = point >= 0 ? -(end - point - 1) : -int64_t{implied_digits};
  if (!exact_decimal_value(mantissa, EXACT_MANTISSA_DIGITS, exponent, value)) return false;
  if (field[first] == '-') value = -value;
  return true;
}

void convert_real_value(const char* text, int32_t length) {
  const Unit* unit = exec_state.unit;
  // Without a unit the text is read as list-directed input reads it.
  if (unit != nullptr && !is_real_descriptor(unit->fmt_desc, unit->fmt_sub)) {
    raise_error(ERR_REAL_DESCRIPTOR, exec_state.kind);
  }
  double value = 0.0;
  if (length > 0) {
    const int64_t scale = unit != nullptr ? unit->fmt_scale : 0;
    const int64_t adjust = scale <= -INT32_MAX ? INT32_MAX : -scale;
    const int32_t implied = unit != nullptr ? unit->fmt_d : 0;
    const RealScanResult r = scan_decimal_text(text, length, static_cast<int32_t>(adjust), implied);
    if (r.flags & SCAN_OVERFLOW) raise_error(ERR_REAL_OVERFLOW, exec_state.kind);
    if (r.flags & SCAN_UNCONSUMED) raise_error(ERR_REAL_LEFT_OVER, exec_state.kind);
    value = r.value;
  }
  store_real_item(value);
}

void store_real_item(double value) {
  const int32_t type = exec_state.item.type;
  if (type == 11 || type == 14) {
    if (std::fabs(value) > REAL4_MAX) raise_error(ERR_REAL4_RANGE, exec_state.kind);
    store_element(static_cast<float>(value));
  } else {
    store_element(value);
  }
}

}  // namespace rtlib
