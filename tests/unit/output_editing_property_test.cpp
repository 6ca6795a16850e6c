// Property tests of the real output editors over random bit patterns: the 17-digit
// expansion against an exact expansion computed here with big-integer arithmetic on the
// significand and exponent (ties away from zero), the list-directed text against one
// built here from that expansion, and the 7- and 16-digit limits, widths and accuracy of
// F, E and G fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rtlib/edit/output_editing.h"

namespace rtlib {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t SINGLE_SAMPLES = 200000;
constexpr int32_t DOUBLE_SAMPLES = 5000;
#else
constexpr int32_t SINGLE_SAMPLES = 1000000;
constexpr int32_t DOUBLE_SAMPLES = 40000;
#endif

// An unsigned integer in base 10^9 limbs, least significant first; large enough for
// 2^53 * 5^1074 (767 digits).
class BigNumber {
 public:
  explicit BigNumber(uint64_t v) {
    while (v != 0) {
      limbs_[size_++] = static_cast<uint32_t>(v % BASE);
      v /= BASE;
    }
  }

  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (int32_t i = 0; i < size_; ++i) {
      const uint64_t t = uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<uint32_t>(t % BASE);
      carry = t / BASE;
    }
    while (carry != 0) {
      limbs_[size_++] = static_cast<uint32_t>(carry % BASE);
      carry /= BASE;
    }
  }

  // Multiplies by base^count, base being 2 or 5, in steps that fit 32 bits.
  void multiply_power(uint32_t base, int32_t count) {
    const int32_t step = base == 2 ? 31 : 13;
    const uint32_t big = base == 2 ? (1u << 31) : 1220703125u;  // 2^31, 5^13
    for (; count >= step; count -= step) multiply(big);
    uint32_t rest = 1;
    for (; count > 0; --count) rest *= base;
    multiply(rest);
  }

  std::string decimal() const {
    std::string s = std::to_string(limbs_[size_ - 1]);
    for (int32_t i = size_ - 2; i >= 0; --i) {
      const std::string part = std::to_string(limbs_[i]);
      s += std::string(9 - part.size(), '0') + part;
    }
    return s;
  }

 private:
  static constexpr uint32_t BASE = 1000000000;
  std::array<uint32_t, 100> limbs_{};
  int32_t size_ = 0;
};

struct Expansion {
  std::string digits;  // no trailing zeros, "0" for zero
  int32_t exponent = 0;
};

// Rounds all exact digits to at most n half away from zero; strips trailing zeros.
Expansion round_exact(std::string s, int32_t exponent, size_t n) {
  if (s.size() > n) {
    const bool up = s[n] >= '5';
    s.resize(n);
    if (up) {
      int32_t i = static_cast<int32_t>(n) - 1;
      while (i >= 0 && s[size_t(i)] == '9') s[size_t(i--)] = '0';
      if (i < 0) {
        s.insert(s.begin(), '1');
        s.pop_back();
        ++exponent;
      } else {
        ++s[size_t(i)];
      }
    }
  }
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  return {s, exponent};
}

// The exact value significand * 2^binary_exponent, rounded to 17 digits.
Expansion exact_expansion(uint64_t significand, int32_t binary_exponent) {
  if (significand == 0) return {"0", 0};
  BigNumber n(significand);
  int32_t scale = 0;  // the value is n / 10^scale
  if (binary_exponent >= 0) {
    n.multiply_power(2, binary_exponent);
  } else {
    n.multiply_power(5, -binary_exponent);
    scale = -binary_exponent;
  }
  const std::string s = n.decimal();
  return round_exact(s, static_cast<int32_t>(s.size()) - scale, 17);
}

Expansion exact_single(uint32_t bits) {
  const uint32_t biased = (bits >> 23) & 0xFF;
  const uint64_t fraction = bits & 0x7FFFFF;
  if (biased == 0) return exact_expansion(fraction, -149);
  return exact_expansion(fraction | 0x800000, int32_t(biased) - 150);
}

Expansion exact_double(uint64_t bits) {
  const uint32_t biased = (bits >> 52) & 0x7FF;
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0) return exact_expansion(fraction, -1074);
  return exact_expansion(fraction | (uint64_t{1} << 52), int32_t(biased) - 1075);
}

::testing::AssertionResult form_matches(const DecimalForm& form, const Expansion& exact,
                                        bool negative) {
  const char sign = negative && exact.digits != "0" ? '-' : ' ';
  if (form.finite == 1 && exact.digits == form.digits && exact.exponent == form.exponent &&
      form.sign == sign) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got " << form.sign << form.digits << " e" << form.exponent << ", exact " << sign
         << exact.digits << " e" << exact.exponent;
}

// The list-directed text of a 4-byte real, built from the exact 17-digit expansion.
std::string expected_list_text(const Expansion& exact, bool negative) {
  if (exact.digits == "0") return "0.000000E+00";
  const bool fixed = exact.exponent > 0 && exact.exponent < 8;
  const Expansion r = round_exact(exact.digits, exact.exponent, 7);
  std::string text = negative ? "-" : "";
  if (fixed) {
    std::string digits = r.digits;
    digits.resize(size_t(r.exponent + 6), '0');
    text += digits.substr(0, size_t(r.exponent)) + "." + digits.substr(size_t(r.exponent));
  } else {
    std::string digits = r.digits;
    digits.resize(7, '0');
    const int32_t x = r.exponent - 1;
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", x < 0 ? '-' : '+', std::abs(x));
    text += digits.substr(0, 1) + "." + digits.substr(1) + exponent;
  }
  return text;
}

// True when no significant digit beyond the first limit ones is other than '0'.
bool within_digit_limit(const std::string& text, size_t limit) {
  std::string mantissa;
  for (char c : text) {
    if (c == 'E' || c == 'D' || c == ' ') break;
    if (c >= '0' && c <= '9') mantissa += c;
  }
  const size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) return true;
  for (size_t i = first + limit; i < mantissa.size(); ++i) {
    if (mantissa[i] != '0') return false;
  }
  return true;
}

std::string edit_single(const EditDescriptor& desc, uint32_t bits) {
  char out[EDIT_BUFFER_SIZE];
  const int32_t n = edit_real(desc, &bits, 11, out);
  if (n < 0 || n >= EDIT_BUFFER_SIZE) return std::string("<").append(std::to_string(n)) + ">";
  return std::string(out, size_t(n));
}

EditDescriptor descriptor(uint8_t code, int32_t w, int32_t d, int32_t e, uint8_t sub) {
  EditDescriptor desc;
  desc.w = w;
  desc.d = d;
  desc.e = e;
  desc.code = code;
  desc.sub = sub;
  return desc;
}

// A random F, E or G field of a single-precision value: its shape (digits after the point,
// width of E and G) and its accuracy (the value read back is within half a unit of the
// last digit shown, after the rounding to 17 digits).
::testing::AssertionResult check_field(uint32_t bits, uint8_t code, int32_t d, double value,
                                       int32_t x) {
  const EditDescriptor desc = descriptor(code, 40, d, 2, 255);
  const std::string text = edit_single(desc, bits);
  auto fail = [&](const char* why) {
    return ::testing::AssertionFailure() << why << ": code " << int(code) << " d " << d << " of "
                                         << value << " gave \"" << text << "\"";
  };
  if (text.front() == '<') return fail("marker");
  if (!within_digit_limit(text, SINGLE_DIGIT_LIMIT)) return fail("more than 7 digits");
  const size_t point = text.find('.');
  if (point == std::string::npos) return fail("no point");
  const bool minus = text[0] == '-';
  int32_t shown = 0;  // significant digit positions the field shows
  if (code == DESC_F) {
    const size_t after = text.size() - point - 1;
    if (after != size_t(d)) return fail("digits after the point");
    shown = x + d;
  } else {
    // A G field in F form whose rounding carried into a new digit when it had no digit
    // after the point keeps that digit and ends with the point: one column wider.
    const bool carried = code == DESC_G && point == size_t(d + 1 + (minus ? 1 : 0));
    if (text.size() != size_t(d + 5 + (minus ? 1 : 0) + (carried ? 1 : 0))) return fail("width");
    shown = d;
  }
  const double back = std::strtod(text.c_str(), nullptr);
  if (back == 0.0 && minus) return fail("minus zero");
  const int32_t p = std::min(shown, SINGLE_DIGIT_LIMIT);
  const double bound = 0.5 * std::pow(10.0, x - p) * (1 + 1e-9) + std::pow(10.0, x - 17);
  if (std::fabs(back - value) > bound) return fail("inaccurate");
  return ::testing::AssertionSuccess();
}

TEST(OutputEditingProperty, RandomSinglesExpandExactlyAndRespectTheFields) {
  std::mt19937_64 rng(20240601);
  const uint8_t codes[] = {DESC_F, DESC_E, DESC_G};
  int32_t failures = 0;
  for (int32_t i = 0; i < SINGLE_SAMPLES && failures < 10; ++i) {
    const uint64_t r = rng();
    uint32_t bits = static_cast<uint32_t>(r);
    if (i % 64 == 0) bits &= 0x807FFFFF;  // make denormals common enough
    const bool negative = (bits >> 31) != 0;
    const uint32_t biased = (bits >> 23) & 0xFF;
    if (biased == 0xFF) {
      const std::string text = edit_single(descriptor(DESC_LIST, 15, 6, 2, 0), bits);
      if (text.size() != 13 || text.compare(0, 2, "1#") != 0) {
        ADD_FAILURE() << std::hex << bits << " gave " << text;
        ++failures;
      }
      continue;
    }
    const double value = widen_single(bits);
    const Expansion exact = exact_single(bits);
    const DecimalForm form = decimal_digits(value);
    const ::testing::AssertionResult expansion = form_matches(form, exact, negative);
    if (!expansion) {
      ADD_FAILURE() << std::hex << bits << ": " << expansion.message();
      ++failures;
      continue;
    }
    const std::string list = edit_single(descriptor(DESC_LIST, 15, 6, 2, 0), bits);
    const std::string expected = expected_list_text(exact, negative);
    if (list != expected || list.size() > 15) {
      ADD_FAILURE() << std::hex << bits << ": list-directed \"" << list << "\", expected \""
                    << expected << "\"";
      ++failures;
    }
    if (exact.digits == "0") continue;
    // E and G need a digit after the point to show one (d = 0 is allowed for F only).
    const uint8_t code = codes[(r >> 32) % 3];
    const int32_t d = static_cast<int32_t>((r >> 40) % 12) + (code == DESC_F ? 0 : 1);
    const ::testing::AssertionResult field = check_field(bits, code, d, value, exact.exponent);
    if (!field) {
      ADD_FAILURE() << std::hex << bits << ": " << field.message();
      ++failures;
    }
  }
  EXPECT_EQ(failures, 0);
}

// Rounds f at position the short way and, when that way decides, compares it with the full
// expansion rounded again. Sets decided to whether the short way decided.
::testing::AssertionResult short_way_matches(float f, int32_t position, bool& decided) {
  const double value = f;
  decided = false;
  DecimalForm quick;
  if (!std::isfinite(f) || f == 0.0f || !single_exponent(value, quick))
    return ::testing::AssertionSuccess();
  DecimalForm full = decimal_digits(value);
  if (quick.exponent != full.exponent) {
    return ::testing::AssertionFailure() << std::hexfloat << f << ": exponent " << quick.exponent
                                         << ", expansion " << full.exponent;
  }
  const int32_t carry = round_single(std::fabs(value), quick.exponent, position, quick);
  if (carry < 0) return ::testing::AssertionSuccess();  // near a half: the caller expands in full
  decided = true;
  const int32_t full_carry = round_digits(full, position);
  std::string a = quick.digits, b = full.digits;
  a.erase(a.find_last_not_of('0') + 1);
  b.erase(b.find_last_not_of('0') + 1);
  if (carry != full_carry || a != b || quick.exponent != full.exponent) {
    return ::testing::AssertionFailure()
           << std::hexfloat << f << " at " << position << ": " << a << " e" << quick.exponent
           << ", expansion " << b << " e" << full.exponent;
  }
  return ::testing::AssertionSuccess();
}

// 4-byte reals are rounded the short way (scaled in double precision) unless they lie near
// a half; either way the digits are those of the 17-digit expansion rounded again. Values
// next to halves of every position, exact halves (few significant bits), runs of nines,
// powers of ten and the ends of each form are where the two ways could part.
TEST(OutputEditingProperty, SinglesRoundTheShortWayAsTheExpansionDoes) {
  std::vector<float> edges = {FLT_MAX,
                              FLT_MIN,
                              std::nextafter(FLT_MIN, 0.0f),
                              std::numeric_limits<float>::denorm_min(),
                              1.0f,
                              0.5f,
                              2.5f,
                              9.5f,
                              0.25f,
                              99999.95f,
                              9999999.0f,
                              9999999.5f,
                              8388607.5f,
                              16777215.0f,
                              2097152.5f,
                              1048576.5f,
                              0.125f,
                              0.0625f};
  for (int32_t k = -45; k <= 38; ++k) {
    const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
    edges.insert(edges.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, FLT_MAX)});
    const float nines = std::strtof(("9.999999e" + std::to_string(k)).c_str(), nullptr);
    edges.insert(edges.end(), {nines, std::nextafter(nines, FLT_MAX),
                               std::strtof(("9.9999995e" + std::to_string(k)).c_str(), nullptr)});
  }
  int32_t failures = 0;
  bool decided = false;
  for (const float f : edges) {
    for (int32_t position = 1; position <= 7 && failures < 10; ++position) {
      const ::testing::AssertionResult r = short_way_matches(f, position, decided);
      if (!r) {
        ADD_FAILURE() << r.message();
        ++failures;
      }
    }
  }
  std::mt19937_64 rng(20240614);
  int32_t short_way = 0;
  for (int32_t i = 0; i < SINGLE_SAMPLES && failures < 10; ++i) {
    const uint64_t r = rng();
    const int32_t position = 1 + static_cast<int32_t>((r >> 40) % 7);
    float f;
    if (i % 3 == 0) {
      f = std::bit_cast<float>(static_cast<uint32_t>(r) & 0x7FFFFFFF);
    } else if (i % 3 == 1) {  // the float nearest to a half at this position
      const double half = (static_cast<double>((r >> 8) % 9000000 + 1000000) / 1e7 * 10.0 + 0.5) *
                          std::pow(10.0, static_cast<int32_t>((r >> 50) % 60) - 30 - position);
      f = static_cast<float>(half);
    } else {  // few significant bits: often an exact half at some position
      f = std::ldexp(static_cast<float>((r >> 8) % 4096 + 1),
                     static_cast<int32_t>((r >> 24) % 60) - 40);
    }
    const ::testing::AssertionResult result = short_way_matches(f, position, decided);
    if (!result) {
      ADD_FAILURE() << result.message();
      ++failures;
    }
    short_way += decided ? 1 : 0;
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(short_way, SINGLE_SAMPLES / 2);  // most take the short way
}

// An exact half at the rounding position, scaled by 10^0 to 10^12, is decided the short way
// (rounded up) rather than handed to the full expansion.
TEST(OutputEditingProperty, ExactHalvesOfSinglesTakeTheShortWay) {
  struct Case {
    float value;
    int32_t position;
    const char* digits;
  };
  const Case cases[] = {
      {2.5f, 1, "3"},
      {0.125f, 2, "13"},
      {2097152.5f, 7, "2097153"},
      {1048576.5f, 7, "1048577"},
      {8388607.5f, 7, "8388608"},
      {1.5f, 1, "2"},
      {0.0009765625f, 4, "9766"},
      {9.5f, 1, "10"},
  };
  for (const Case& c : cases) {
    DecimalForm form;
    ASSERT_TRUE(single_exponent(c.value, form));
    const int32_t carry = round_single(c.value, form.exponent, c.position, form);
    EXPECT_GE(carry, 0) << c.value << " at " << c.position << " took the full expansion";
    if (carry >= 0) {
      EXPECT_STREQ(form.digits, c.digits) << c.value;
    }
  }
}

// F fields of 4-byte reals from 1 up have a quick way of their own; it must give the text
// of the general editor, which is checked above against the exact expansion. Halves of the
// last position shown (k + j / 2^m) are where a rounding could part.
TEST(OutputEditingProperty, QuickFixedFieldsOfSinglesMatchTheGeneralEditor) {
  std::mt19937_64 rng(20261212);
  int32_t failures = 0;
  for (int32_t i = 0; i < SINGLE_SAMPLES && failures < 10; ++i) {
    const uint64_t r = rng();
    uint32_t bits;
    if (i % 2 == 0) {  // 1 up to 2^25, either sign
      bits = (static_cast<uint32_t>(r) & 0x807FFFFF) | ((127u + (r >> 32) % 25) << 23);
    } else {  // a half, a quarter, ... after a whole number
      const double whole = static_cast<double>((r >> 8) % 100000 + 1);
      const int32_t m = 1 + static_cast<int32_t>((r >> 40) % 8);
      const double part = static_cast<double>((r >> 48) % (1u << m)) / (1u << m);
      bits = std::bit_cast<uint32_t>(static_cast<float>(whole + part)) | (r & 1 ? 0x80000000u : 0);
    }
    EditDescriptor desc = descriptor(DESC_F, 20, static_cast<int32_t>((r >> 56) % 9), 2, 0);
    desc.plus = (r >> 60) & 1;
    char general[EDIT_BUFFER_SIZE];
    const int32_t n = edit_real_value(desc, widen_single(bits), SINGLE_DIGIT_LIMIT, general);
    const std::string expected =
        n >= 0 && n < EDIT_BUFFER_SIZE ? std::string(general, size_t(n)) : "";
    const std::string text = edit_single(desc, bits);
    if (text != expected) {
      ADD_FAILURE() << std::hex << bits << std::dec << " F20." << desc.d << ": \"" << text
                    << "\", the general editor \"" << expected << "\"";
      ++failures;
    }
  }
  EXPECT_EQ(failures, 0);
}

// List-directed fields of 4-byte reals from 1 up to 10^7 have a quick way of their own; it
// must give the text of the general editor: random values of every binade in the range,
// halves and runs of nines at the seventh digit, powers of ten and the ends of the range.
TEST(OutputEditingProperty, QuickListFieldsOfSinglesMatchTheGeneralEditor) {
  const EditDescriptor desc = descriptor(DESC_LIST, 15, 6, 2, 0);
  std::vector<float> values = {1.0f,
                               std::nextafter(1.0f, 0.0f),
                               9999999.0f,
                               9999999.5f,
                               std::nextafter(1e7f, 0.0f),
                               1e7f,
                               9.9999995f,
                               99999.995f,
                               2097152.5f,
                               8388607.5f,
                               999999.94f,
                               1234567.5f};
  for (float p = 1.0f; p <= 1e7f; p *= 10.0f) {
    values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, 2e7f)});
  }
  std::mt19937_64 rng(20261213);
  for (int32_t i = 0; i < SINGLE_SAMPLES; ++i) {
    const uint64_t r = rng();
    if (i % 2 == 0) {  // any value from 1 up to 2^24
      values.push_back(std::bit_cast<float>((static_cast<uint32_t>(r) & 0x7FFFFF) |
                                            static_cast<uint32_t>((127u + (r >> 32) % 24) << 23)));
    } else {  // a half (or a near half) at the seventh digit of a value with x integer digits
      const int32_t x = 1 + static_cast<int32_t>((r >> 8) % 7);
      const double seven = static_cast<double>((r >> 16) % 9000000 + 1000000) + 0.5;
      values.push_back(static_cast<float>(seven / std::pow(10.0, 7 - x)));
    }
  }
  int32_t failures = 0;
  for (size_t i = 0; i < values.size() && failures < 10; ++i) {
    for (const uint32_t sign : {0u, 0x80000000u}) {
      const uint32_t bits = std::bit_cast<uint32_t>(values[i]) | sign;
      char general[EDIT_BUFFER_SIZE];
      const int32_t n = edit_real_value(desc, widen_single(bits), SINGLE_DIGIT_LIMIT, general);
      const std::string expected =
          n >= 0 && n < EDIT_BUFFER_SIZE ? std::string(general, size_t(n)) : "";
      const std::string text = edit_single(desc, bits);
      if (text != expected) {
        ADD_FAILURE() << std::hex << bits << std::dec << ": \"" << text
                      << "\", the general editor \"" << expected << "\"";
        ++failures;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(OutputEditingProperty, RandomDoublesExpandExactlyAndRespectTheLimit) {
  std::mt19937_64 rng(7);
  int32_t failures = 0;
  for (int32_t i = 0; i < DOUBLE_SAMPLES && failures < 10; ++i) {
    uint64_t bits = rng();
    if (i % 64 == 0) bits &= 0x800FFFFFFFFFFFFF;
    if (((bits >> 52) & 0x7FF) == 0x7FF) continue;
    const double value = std::bit_cast<double>(bits);
    const Expansion exact = exact_double(bits);
    const ::testing::AssertionResult expansion =
        form_matches(decimal_digits(value), exact, (bits >> 63) != 0);
    if (!expansion) {
      ADD_FAILURE() << std::hex << bits << ": " << expansion.message();
      ++failures;
      continue;
    }
    char out[EDIT_BUFFER_SIZE];
    const int32_t n = edit_real(descriptor(DESC_LIST, 24, 15, 3, 0), &value, 12, out);
    const std::string text(out, size_t(std::max(0, std::min(n, EDIT_VALUE_MAX))));
    if (n > 24 || !within_digit_limit(text, DOUBLE_DIGIT_LIMIT)) {
      ADD_FAILURE() << std::hex << bits << ": list-directed \"" << text << "\"";
      ++failures;
    }
  }
  EXPECT_EQ(failures, 0);
}

// Any descriptor, however odd its parameters, gives a marker or a text that fits the edit
// buffer with its NUL, and writes nothing beyond it.
TEST(OutputEditingProperty, AnyDescriptorStaysInTheBuffer) {
  std::mt19937_64 rng(99);
  const int32_t params[] = {0,    1,      2,         3,  6,  15, 99,   300,  518,     519,      520,
                            4096, 100000, INT32_MAX, -1, -2, -7, -120, -519, -100000, INT32_MIN};
  const uint8_t codes[] = {DESC_LIST, DESC_D, DESC_E, DESC_F, DESC_G, DESC_EXTENDED, DESC_I};
  const uint8_t subs[] = {0, SUB_ES, SUB_EN, SUB_B, SUB_E_LETTER_D, SUB_G_LETTER_D, 255};
  constexpr size_t GUARD = 64;
  char out[EDIT_BUFFER_SIZE + GUARD];
  int32_t failures = 0;
  for (int32_t i = 0; i < 100000 && failures < 10; ++i) {
    EditDescriptor desc;
    auto param = [&] {
      return rng() % 2 ? params[rng() % std::size(params)] : static_cast<int32_t>(rng() % 40);
    };
    desc.w = param();
    desc.d = param();
    desc.e = param();
    desc.k = rng() % 4 == 0 ? param() : 0;
    desc.plus = rng() % 2;
    desc.code = codes[rng() % std::size(codes)];
    desc.sub = subs[rng() % std::size(subs)];
    const uint64_t bits = rng();
    std::memset(out, '#', sizeof out);
    const int32_t n = edit_real(desc, &bits, rng() % 2 ? 11 : 12, out);
    const bool marker = n == EDIT_TOO_LONG || n == EDIT_EXPONENT_OVERFLOW;
    const bool text_ok = n >= 0 && n <= EDIT_VALUE_MAX && out[n] == '\0';
    bool guard_ok = true;
    for (size_t g = EDIT_BUFFER_SIZE; g < sizeof out; ++g) guard_ok = guard_ok && out[g] == '#';
    if (!(marker || text_ok) || !guard_ok) {
      ADD_FAILURE() << "w " << desc.w << " d " << desc.d << " e " << desc.e << " k " << desc.k
                    << " code " << int(desc.code) << " sub " << int(desc.sub) << " gave " << n;
      ++failures;
    }
  }
  EXPECT_EQ(failures, 0);
}

// Exact ties at the 17th digit (significand * 2^-n whose exact expansion has 18 digits)
// are rare among random patterns; walk them directly for singles and doubles.
TEST(OutputEditingProperty, TiesRoundAwayFromZero) {
  int32_t checked = 0;
  int32_t failures = 0;
  for (int32_t n = 1; n <= 25; ++n) {
    uint64_t five_n = 1;
    for (int32_t i = 0; i < n; ++i) five_n *= 5;
    const uint64_t low = (100000000000000000ull + five_n - 1) / five_n;
    const uint64_t high = (1000000000000000000ull - 1) / five_n;
    for (int32_t bits_limit : {24, 53}) {
      const uint64_t top = std::min(high, (uint64_t{1} << bits_limit) - 1);
      if (low > top) continue;
      const uint64_t stride = std::max<uint64_t>(2, ((top - low) / 1000) & ~uint64_t{1});
      for (uint64_t m = low | 1; m <= top && failures < 10; m += stride) {
        if (m % 2 == 0) continue;
        const double value = std::ldexp(static_cast<double>(m), -n);
        const Expansion exact = exact_expansion(m, -n);
        const ::testing::AssertionResult result = form_matches(decimal_digits(value), exact, false);
        const ::testing::AssertionResult negative =
            form_matches(decimal_digits(-value), exact, true);
        if (!result || !negative) {
          ADD_FAILURE() << m << " * 2^-" << n << ": " << result.message() << negative.message();
          ++failures;
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace rtlib
