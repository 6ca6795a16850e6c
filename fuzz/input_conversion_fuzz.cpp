// Fuzz target: numeric input conversion. Any text goes through the integer parser and the
// real scanner with any scale factor and implied-digit count. Checked: the scanner never
// consumes more than the text, and a text that is a plain decimal number (sign, digits, at most
// one point, an optional exponent with E, e, D or d) converts to exactly the double that
// std::from_chars gives for the same digits and exponent; a plain decimal integer within 32
// bits parses to its value, and one beyond them is refused as an overflow (-2147483648 only
// in exactly that spelling).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "rtlib/edit/input_conversion.h"

namespace {

using rtlib::fuzz::check;

// A plain decimal number taken apart: its significant digits and the decimal exponent of
// the last of them, with implied digits and the scale applied as the scanner applies them.
struct Reference {
  bool plain = false;
  bool negative = false;
  std::string digits;  // without leading zeros
  long exponent = 0;
};

Reference reference_of(const std::string& text, int32_t exponent_adjust, int32_t implied_digits) {
  Reference r;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) r.negative = text[i++] == '-';
  bool point = false;
  bool any_digit = false;
  long fraction_digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any_digit = true;
      if (point) ++fraction_digits;
      if (!r.digits.empty() || c != '0') r.digits += c;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return r;
  // Digits dropped as leading zeros after the point still count as fraction digits.
  long exponent = -fraction_digits;
  bool has_exponent = false;
  if (i < text.size() && text[i] != '\0' && std::strchr("EeDd", text[i]) != nullptr) {
    ++i;
    has_exponent = true;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    size_t start = i;
    long written = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6; ++i) {
      written = written * 10 + (text[i] - '0');
    }
    if (i == start || i - start >= 6) return r;  // no digits, or an exponent too long to bother
    exponent += negative_exponent ? -written : written;
  }
  if (i != text.size()) return r;
  if (!has_exponent) exponent += exponent_adjust;
  if (!point) exponent -= implied_digits;
  r.exponent = exponent;
  r.plain = true;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtlib::fuzz::FuzzInput in(data, size);
  const int32_t scale = in.take_in(-30, 30);
  const int32_t implied = in.take_in(0, 30);
  std::string text = in.rest();
  if (text.size() > 600) text.resize(600);
  const std::string terminated = text.substr(0, text.find('\0'));

  // The integer parser on the NUL-terminated text.
  const rtlib::IntegerParseResult integer = rtlib::parse_integer_text(terminated.c_str());
  {
    size_t i = 0;
    if (i < terminated.size() && (terminated[i] == '+' || terminated[i] == '-')) ++i;
    const bool plain =
        i < terminated.size() && terminated.find_first_not_of("0123456789", i) == std::string::npos;
    if (plain) {
      long long value = 0;
      const char* begin = terminated.data() + (terminated[0] == '+' ? 1 : 0);
      const auto [end, ec] = std::from_chars(begin, terminated.data() + terminated.size(), value);
      // -2147483648 is accepted only spelled exactly so; any other spelling of it overflows.
      const bool fits = ec == std::errc() && value <= INT32_MAX &&
                        (value > INT32_MIN || (value == INT32_MIN && terminated == "-2147483648"));
      if (fits) {
        check(integer.status == rtlib::IntegerParseStatus::Ok && integer.value == value,
              "a decimal integer within 32 bits parses to its value");
      } else {
        check(integer.status == rtlib::IntegerParseStatus::Overflow,
              "a decimal integer beyond 32 bits is an overflow");
      }
    }
  }

  // The real scanner on the counted text.
  const rtlib::RealScanResult real =
      rtlib::scan_decimal_text(text.data(), static_cast<int32_t>(text.size()), -scale, implied);
  check(real.consumed >= 0 && real.consumed <= static_cast<int32_t>(text.size()),
        "the scanner stays inside the text");
  const Reference ref = reference_of(text, -scale, implied);
  if (ref.plain && ref.digits.size() <= 24) {
    check((real.flags & rtlib::SCAN_UNCONSUMED) == 0, "a plain number is consumed whole");
    double expected = 0;
    if (!ref.digits.empty()) {
      const std::string canonical = ref.digits + "e" + std::to_string(ref.exponent);
      const auto result =
          std::from_chars(canonical.data(), canonical.data() + canonical.size(), expected);
      if (result.ec == std::errc::result_out_of_range) {
        // Beyond the double range the scanner flags an overflow; below it the value is 0.
        if (ref.exponent + static_cast<long>(ref.digits.size()) > 0) {
          check((real.flags & rtlib::SCAN_OVERFLOW) != 0, "beyond the double range is an overflow");
          return 0;
        }
        expected = 0;
      }
    }
    if (ref.negative) expected = -expected;
    if (real.value != expected) {
      std::fprintf(stderr, "text \"%s\" scale %d implied %d: %.17g, reference %.17g\n",
                   text.c_str(), scale, implied, real.value, expected);
    }
    check(real.value == expected, "a plain number converts as from_chars does");
  }
  return 0;
}
