// Real input conversion against an exact reference: for a million random decimal texts in
// many spellings (exponent letters E, e, D, d, sign-started exponents, points anywhere,
// leading zeros) the stored 8-byte real must equal std::from_chars's double of the same
// digits, and the stored 4-byte real that double rounded to single precision. The texts
// cluster where rounding is hard: near the limits of both formats, halfway between
// adjacent doubles or floats, and at 24 significant digits near a double.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "rtlib/edit/edit_buffer.h"
#include "rtlib/edit/edit_descriptor.h"
#include "rtlib/edit/input_conversion.h"
#include "rtlib/edit/plain_number.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/unit_table.h"

namespace rtlib {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t TEXT_COUNT = 200'000;
#else
constexpr int32_t TEXT_COUNT = 1'000'000;
#endif

constexpr int32_t SIGNIFICANT_DIGITS = 24;

// A decimal number: digits (the first not zero) times 10^exponent.
struct Decimal {
  std::string digits;
  int32_t exponent = 0;
  bool negative = false;
};

enum class Family { Random, NearDouble, NearFloat, DoubleHalfway, FloatHalfway, LongDigits };

class TextMaker {
 public:
  explicit TextMaker(uint64_t seed) : rng_(seed) {}

  int32_t uniform(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng_);
  }
  bool chance(int32_t percent) { return uniform(0, 99) < percent; }
  char digit(int32_t lo = 0) { return static_cast<char>('0' + uniform(lo, 9)); }

  // Random digits with the leading digit's decimal exponent near an interesting limit.
  Decimal random_decimal(int32_t count) {
    Decimal d;
    d.digits += digit(1);
    while (static_cast<int32_t>(d.digits.size()) < count) d.digits += digit();
    int32_t lead = 0;
    switch (uniform(0, 5)) {
      case 0: lead = uniform(-345, 312); break;
      case 1: lead = uniform(300, 311); break;    // double overflow
      case 2: lead = uniform(-330, -300); break;  // double denormals and zero
      case 3: lead = uniform(35, 41); break;      // single-precision overflow
      case 4: lead = uniform(-48, -35); break;    // single-precision denormals
      default: lead = uniform(-25, 25); break;
    }
    d.exponent = lead - count;
    return d;
  }

  // The digits of value printed in scientific form with precision + 1 digits.
  static Decimal from_double(double value, int32_t precision) {
    char text[64];
    char* end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision)
            .ptr;
    Decimal d;
    const char* p = text;
    for (; p < end && *p != 'e'; ++p) {
      if (*p != '.') d.digits += *p;
    }
    int32_t written = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, written);
    d.exponent = written - (static_cast<int32_t>(d.digits.size()) - 1);
    return d;
  }

  double random_finite_double() {
    for (;;) {
      // Chosen by bits so that no NaN is ever loaded (a signalling one would trap).
      const uint64_t bits = rng_() & ~(uint64_t{1} << 63);
      if (bits == 0 || (bits >> 52) == 0x7FF) continue;
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }
  float random_finite_float() {
    for (;;) {
      const uint32_t bits = static_cast<uint32_t>(rng_()) & 0x7FFFFFFFu;
      if (bits == 0 || (bits >> 23) == 0xFF) continue;
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }

  // The exact decimal of the midpoint (2m + 1) * 2^k, or nothing when it needs more than
  // 24 digits. m has the given bits (53 for doubles, 24 for floats).
  bool halfway(int32_t bits, int32_t k_lo, int32_t k_hi, Decimal& d) {
    const uint64_t top = uint64_t{1} << (bits - 1);
    const uint64_t m = top + (rng_() & (top - 1));
    const int32_t k = uniform(k_lo, k_hi);
    unsigned __int128 n = 2 * m + 1;
    int32_t exponent = 0;
    if (k >= 0) {
      n <<= k;
    } else {
      for (int32_t i = 0; i < -k; ++i) n *= 5;
      exponent = k;
    }
    std::string digits;
    for (; n != 0; n /= 10) digits.insert(digits.begin(), static_cast<char>('0' + int(n % 10)));
    while (digits.back() == '0') {
      digits.pop_back();
      ++exponent;
    }
    // Just below or just above the midpoint, when a digit more still fits.
    const int32_t shift = uniform(0, 2);
    if (shift != 0 && digits.size() < SIGNIFICANT_DIGITS) {
      digits += '0';
      --exponent;
      if (shift == 1) {
        digits.back() = '1';
      } else {
        size_t i = digits.size() - 1;  // subtract one: borrow through the zeros
        for (; digits[i] == '0'; --i) digits[i] = '9';
        --digits[i];
        if (digits[0] == '0') digits.erase(0, 1);
      }
    }
    if (digits.size() > SIGNIFICANT_DIGITS) return false;
    ++halfway_made;
    d.digits = digits;
    d.exponent = exponent;
    return true;
  }

  Decimal make(Family family) {
    Decimal d;
    switch (family) {
      case Family::Random: d = random_decimal(uniform(1, SIGNIFICANT_DIGITS)); break;
      case Family::NearDouble: d = from_double(random_finite_double(), uniform(0, 23)); break;
      case Family::NearFloat:
        d = from_double(static_cast<double>(random_finite_float()), uniform(5, 23));
        break;
      case Family::DoubleHalfway:
        if (!halfway(53, -11, 26, d)) d = random_decimal(17);
        break;
      case Family::FloatHalfway:
        if (!halfway(24, -24, 55, d)) d = random_decimal(9);
        break;
      case Family::LongDigits: d = random_decimal(uniform(25, 40)); break;
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') {
      d.digits.pop_back();
      ++d.exponent;
    }
    d.negative = chance(30);
    return d;
  }

  // Spells d in one of the accepted forms.
  std::string spell(const Decimal& d) {
    std::string text;
    if (chance(5)) text += "  ";
    if (d.negative) {
      text += '-';
    } else if (chance(10)) {
      text += '+';
    }
    if (chance(10)) text.append(static_cast<size_t>(uniform(1, 3)), '0');
    const int32_t n = static_cast<int32_t>(d.digits.size());
    const int32_t pos = uniform(-3, n + 3);  // digits before the point
    bool point = true;
    if (pos <= 0) {
      text += chance(50) ? "0." : ".";
      text.append(static_cast<size_t>(-pos), '0');
      text += d.digits;
    } else if (pos < n) {
      text += d.digits.substr(0, static_cast<size_t>(pos));
      text += '.';
      text += d.digits.substr(static_cast<size_t>(pos));
    } else {
      text += d.digits;
      text.append(static_cast<size_t>(pos - n), '0');
      point = chance(50);
      if (point) text += '.';
    }
    if (point && chance(10)) text.append(static_cast<size_t>(uniform(1, 3)), '0');
    const int32_t written = d.exponent + n - pos;
    if (written == 0 && chance(50)) return text;
    const char* sign = written < 0 ? "-" : "+";
    const std::string magnitude = std::to_string(written < 0 ? -written : written);
    switch (uniform(0, 4)) {
      case 0: text += 'E'; break;
      case 1: text += 'e'; break;
      case 2: text += 'D'; break;
      case 3: text += 'd'; break;
      default:  // sign-started exponent: the sign is required
        text += sign;
        return text + magnitude;
    }
    if (written < 0 || chance(50)) text += sign;
    if (chance(10)) text += '0';
    return text + magnitude;
  }

  int32_t halfway_made = 0;  // midpoint texts made (near or exactly halfway)

 private:
  std::mt19937_64 rng_;
};

// The expected outcome, from the first 24 significant digits.
struct Expected {
  bool overflow = false;
  double value = 0.0;
};

Expected reference(const Decimal& d) {
  std::string text = d.digits;
  int32_t exponent = d.exponent;
  if (text.size() > SIGNIFICANT_DIGITS) {
    exponent += static_cast<int32_t>(text.size()) - SIGNIFICANT_DIGITS;
    text.resize(SIGNIFICANT_DIGITS);
  }
  const int32_t lead = exponent + static_cast<int32_t>(text.size());
  text += 'e';
  text += std::to_string(exponent);
  Expected e;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), e.value);
  if (r.ec == std::errc::result_out_of_range) {
    e.overflow = lead > 0;
    e.value = 0.0;
  }
  if (d.negative) e.value = -e.value;
  return e;
}

template <typename T>
bool same_bits(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(InputConversionProperty, MatchesCorrectlyRoundedReference) {
  Unit* unit = allocate_unit(0);
  set_unit_name(unit, "test");
  unit->fmt_desc = DESC_F;
  Unit* const saved_unit = exec_state.unit;
  exec_state.unit = unit;
  exec_state.kind = StatementKind::Read;
  alignas(8) uint8_t element[8];

  // Converts text into an element of the type; answers 0 or the error status.
  auto convert = [&](const std::string& text, IoType type) -> int32_t {
    exec_state.item.type = static_cast<int32_t>(type);
    exec_state.item.addr = element;
    exec_state.item.size = type == IoType::Real4 ? 4 : 8;
    std::memcpy(edit_buffer.text, text.data(), text.size());
    RecoveryPoint recovery;
    exec_state.err_branch = true;
    try {
      convert_real_value(edit_buffer.text, static_cast<int32_t>(text.size()));
    } catch (const StatementUnwind& unwind) {
      return unwind.status;
    }
    exec_state.err_branch = false;
    return 0;
  };

  // Programs run with invalid operation, division by zero and overflow trapped: no text,
  // however far out of range, may trap inside the conversion.
  std::fenv_t saved_env;
  std::fegetenv(&saved_env);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);

  TextMaker maker(20240607);
  constexpr Family FAMILIES[] = {Family::Random,        Family::NearDouble,   Family::NearFloat,
                                 Family::DoubleHalfway, Family::FloatHalfway, Family::LongDigits};
  int32_t failures = 0;
  int32_t checked_in_float_range = 0;
  for (int32_t i = 0; i < TEXT_COUNT && failures < 20; ++i) {
    const Decimal d = maker.make(FAMILIES[i % 6]);
    const std::string text = maker.spell(d);
    ASSERT_LE(text.size(), static_cast<size_t>(EDIT_VALUE_MAX));
    const Expected e = reference(d);

    const int32_t status8 = convert(text, IoType::Real8);
    double stored8 = 0.0;
    std::memcpy(&stored8, element, sizeof stored8);
    const bool ok8 = e.overflow ? status8 == 6102 : status8 == 0 && same_bits(stored8, e.value);

    // The 4-byte range check throws; most out-of-range texts are checked only by the
    // 8-byte conversion to keep the run short.
    bool ok4 = true;
    const bool float_range = !e.overflow && std::fabs(e.value) <= FLT_MAX;
    if (float_range || i % 16 == 0) {
      const int32_t status4 = convert(text, IoType::Real4);
      float stored4 = 0.0f;
      std::memcpy(&stored4, element, sizeof stored4);
      if (e.overflow) {
        ok4 = status4 == 6102;
      } else if (!float_range) {
        ok4 = status4 == 6104;
      } else {
        ok4 = status4 == 0 && same_bits(stored4, static_cast<float>(e.value));
        ++checked_in_float_range;
      }
    }
    if (!ok8 || !ok4) {
      ++failures;
      ADD_FAILURE() << "text \"" << text << "\" digits " << d.digits << " e" << d.exponent
                    << ": 8-byte status " << status8 << " value " << stored8 << " expected "
                    << e.value << (e.overflow ? " (overflow)" : "")
                    << (ok4 ? "" : "; 4-byte wrong");
    }
  }
  std::fesetenv(&saved_env);
  EXPECT_GT(checked_in_float_range, TEXT_COUNT / 4);
  EXPECT_GT(maker.halfway_made, TEXT_COUNT / 5);

  exec_state.unit = saved_unit;
  exec_state.item = CurrentItem{};
  free_unit(unit);
}

// The plain real field read straight from the record buffer must give the bits that the
// general reader gives: its text collected as that reader collects it (blanks dropped, a
// leading sign or point completed with a zero) and converted with the field's implied
// digits. Fields in and out of the plain form, with edge cases first.
// The general way of reading a real field: what read_numeric_field collects under BN, then
// scan_decimal_text. Answers whether the field is read without an error.
bool general_field_value(const std::string& field, int32_t implied, double& value) {
  std::string text;
  for (const char c : field) {
    if (c == ' ') continue;
    if (text.empty() && (c == '+' || c == '-')) {
      text += c;
      text += '0';
      continue;
    }
    if (text.empty() && c == '.') text += '0';
    text += c;
  }
  if (text.empty()) {
    value = 0.0;
    return true;
  }
  const RealScanResult r =
      scan_decimal_text(text.c_str(), static_cast<int32_t>(text.size()), 0, implied);
  value = r.value;
  return (r.flags & (SCAN_UNCONSUMED | SCAN_OVERFLOW)) == 0;
}

TEST(InputConversionProperty, PlainRealFieldsMatchTheGeneralReader) {
  const auto general = general_field_value;
  int32_t failures = 0;
  int32_t fast = 0;
  auto check = [&](const std::string& field, int32_t implied, bool must_take) {
    double quick = 0.0;
    if (!plain_real_field(reinterpret_cast<const uint8_t*>(field.data()),
                          static_cast<int32_t>(field.size()), implied, quick)) {
      if (must_take) {
        ADD_FAILURE() << "\"" << field << "\" d=" << implied << " not taken";
        ++failures;
      }
      return;
    }
    ++fast;
    double expected = 0.0;
    if (!general(field, implied, expected) ||
        std::bit_cast<uint64_t>(quick) != std::bit_cast<uint64_t>(expected)) {
      ADD_FAILURE() << "\"" << field << "\" d=" << implied << ": " << quick << ", general "
                    << expected;
      ++failures;
    }
  };
  const struct {
    const char* field;
    int32_t implied;
    bool taken;
  } edges[] = {
      {"  -123.456", 3, true},
      {"-0.000", 3, true},
      {"      +0", 0, true},
      {"1.", 0, true},
      {".5", 0, true},
      {"-.5", 9, true},
      {"999999999999999", 0, true},
      {"9999999999999999", 0, false},
      {"0.000000000000000000001", 0, true},
      {"12345", 22, true},
      {"12345", 23, false},
      {"1.5E3", 0, false},
      {"1 2", 0, false},
      {"1,2", 0, false},
      {"   ", 0, false},
      {"-", 0, false},
      {".", 0, false},
      {"1.2.3", 0, false},
      {"340282346638528859", 0, false},
      {"3.40282e38", 0, false},
      {"100000000000000", 22, true},
      {"0000000000000000000001", 0, true},
  };
  for (const auto& e : edges) check(e.field, e.implied, e.taken);
  for (const auto& e : edges) {
    double v = 0.0;
    EXPECT_EQ(plain_real_field(reinterpret_cast<const uint8_t*>(e.field),
                               static_cast<int32_t>(std::strlen(e.field)), e.implied, v),
              e.taken)
        << e.field;
  }
  std::mt19937_64 rng(22);
  const char alphabet[] = "0123456789.+- E,";
  for (int32_t i = 0; i < TEXT_COUNT && failures < 10; ++i) {
    const uint64_t r = rng();
    const int32_t implied = static_cast<int32_t>(r % 25);
    std::string field;
    if (i % 4 == 0) {  // anything from the alphabet
      const int32_t w = 1 + static_cast<int32_t>((r >> 8) % 20);
      for (int32_t k = 0; k < w; ++k) field += alphabet[(rng() >> 20) % (sizeof alphabet - 1)];
    } else {  // blanks, a sign, digits around a point, blanks
      field.append((r >> 8) % 4, ' ');
      if ((r >> 12) & 1) field += ((r >> 13) & 1) ? '-' : '+';
      const int32_t before = static_cast<int32_t>((r >> 16) % 10);
      const int32_t after = static_cast<int32_t>((r >> 20) % 10);
      uint64_t digits = rng();
      for (int32_t k = 0; k < before; ++k, digits /= 7)
        field += static_cast<char>('0' + digits % 10);
      if ((r >> 24) % 4 != 0) field += '.';
      for (int32_t k = 0; k < after; ++k, digits /= 7)
        field += static_cast<char>('0' + digits % 10);
      field.append((r >> 28) % 3, ' ');
    }
    check(field, implied, false);
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(fast, TEXT_COUNT / 2);  // the plain form is taken
}

// The sixteen-byte reading of a plain field must take exactly the fields of up to 16
// columns that plain_real_field takes with at most eight digits on each side of the point,
// and give the same bits. The bytes after the field (the window reads past it) are junk
// that must not count: digits, points, blanks.
TEST(InputConversionProperty, PlainRealWindowMatchesThePlainField) {
  int32_t failures = 0;
  int32_t taken = 0;
  auto check = [&](const std::string& field, int32_t implied, const char* after) {
    uint8_t bytes[64];
    std::memset(bytes, static_cast<unsigned char>(after[0]), sizeof bytes);
    for (size_t k = 0; after[k] != '\0' && field.size() + k < sizeof bytes; ++k) {
      bytes[field.size() + k] = static_cast<uint8_t>(after[k]);
    }
    std::memcpy(bytes, field.data(), field.size());
    const auto w = static_cast<int32_t>(field.size());
    double plain = 0.0;
    double window = 0.0;
    const bool by_field = plain_real_field(bytes, w, implied, plain);
    const bool by_window = plain_real_window(bytes, w, implied, window);
    // The window's own limits: eight digits on each side of the point.
    const size_t point = field.find('.');
    const size_t digits_start = field.find_first_of("0123456789.");
    const size_t digits_end = field.find_last_of("0123456789.") + 1;
    const size_t whole = (point == std::string::npos ? digits_end : point) - digits_start;
    const size_t fraction = point == std::string::npos ? 0 : digits_end - point - 1;
    const bool fits = digits_start != std::string::npos && whole <= 8 && fraction <= 8;
    if (by_window != (by_field && fits) ||
        (by_window && std::bit_cast<uint64_t>(plain) != std::bit_cast<uint64_t>(window))) {
      ADD_FAILURE() << "\"" << field << "\" d=" << implied << ": field " << by_field << " " << plain
                    << ", window " << by_window << " " << window;
      ++failures;
    }
    if (by_window) ++taken;
  };
  const char* const edges[] = {
      "-99999.999",
      "  -123.456",
      "-0.000",
      "      +0",
      "1.",
      ".5",
      "-.5",
      "+.",
      "99999999.99999999",
      "9999999.99999999",
      "99999999",
      "999999999",
      "100000000",
      "12345678.1234567",
      "1234567.12345678",
      "0.00000001",
      "00000000.1",
      "1e5",
      "1 2",
      "1,2",
      "   ",
      "-",
      ".",
      "1.2.3",
      " 1- ",
      "+-1",
      "1.5\r\n",
      "0000000000000001",
      "12345678.9       ",
  };
  for (const char* e : edges) {
    for (const int32_t implied : {0, 3, 22, 23}) {
      std::string field = e;
      if (field.size() > 16) field.resize(16);
      check(field, implied, "9");
      check(field, implied, " ");
      check(field, implied, ".");
    }
  }
  std::mt19937_64 rng(2026);
  const char junk[] = "0123456789. +-";
  for (int32_t i = 0; i < TEXT_COUNT && failures < 10; ++i) {
    const uint64_t r = rng();
    std::string field;
    field.append((r >> 8) % 4, ' ');
    if ((r >> 12) & 1) field += ((r >> 13) & 1) ? '-' : '+';
    const int32_t before = static_cast<int32_t>((r >> 16) % 10);
    const int32_t after = static_cast<int32_t>((r >> 20) % 10);
    uint64_t digits = rng();
    for (int32_t k = 0; k < before; ++k, digits /= 10)
      field += static_cast<char>('0' + digits % 10);
    if ((r >> 24) % 4 != 0) field += '.';
    for (int32_t k = 0; k < after; ++k, digits /= 10) field += static_cast<char>('0' + digits % 10);
    field.append((r >> 28) % 3, ' ');
    if ((r >> 32) % 16 == 0 && !field.empty())
      field[(r >> 36) % field.size()] = junk[(r >> 40) % 14];
    if (field.empty() || field.size() > 16) continue;
    const char after_field[2] = {junk[(r >> 44) % 14], '\0'};
    check(field, static_cast<int32_t>((r >> 48) % 25), after_field);
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(taken, TEXT_COUNT / 3);
}

// Whether a field has the fixed-point shape of d digits after its point: blanks, an
// optional sign, digits, the point d columns before the end, d digits.
bool has_fixed_point_shape(const std::string& field, int32_t d) {
  const auto w = static_cast<int32_t>(field.size());
  const int32_t point = w - d - 1;
  if (d < 1 || point < 0 || field[static_cast<size_t>(point)] != '.') return false;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (int32_t k = point + 1; k < w; ++k) {
    if (!is_digit(field[static_cast<size_t>(k)])) return false;
  }
  int32_t k = 0;
  while (k < point && field[static_cast<size_t>(k)] == ' ') ++k;
  if (k < point && (field[static_cast<size_t>(k)] == '+' || field[static_cast<size_t>(k)] == '-')) {
    ++k;
  }
  while (k < point && is_digit(field[static_cast<size_t>(k)])) ++k;
  return k == point;
}

// The fixed-point reading of a field from the sixteen bytes that end with it must take
// exactly the fields of its shape, and give the bits that the general reader gives with
// the field's d as the implied digits. The bytes in front of the field in the window are
// junk that must not count. Every shape from F2.1 to F16.15, edge fields first (nines,
// powers of ten, zeros of both signs, the widest and narrowest values), then a million
// random fields of the shape, some with one byte changed.
TEST(InputConversionProperty, FixedPointFieldsMatchTheGeneralReader) {
  int32_t failures = 0;
  int32_t taken = 0;
  auto check = [&](const std::string& field, int32_t d, char before) {
    const auto w = static_cast<int32_t>(field.size());
    ASSERT_TRUE(fixed_point_serves(w, d)) << field << " d=" << d;
    uint8_t window[WINDOW_BYTES];
    std::memset(window, static_cast<unsigned char>(before), sizeof window);
    std::memcpy(window + WINDOW_BYTES - w, field.data(), field.size());
    double quick = 0.0;
    const bool by_shape = fixed_point_value(fixed_point_shape(w, d), window, quick);
    const bool in_shape = has_fixed_point_shape(field, d);
    double expected = 0.0;
    const bool read = general_field_value(field, d, expected);
    if (by_shape != in_shape || (by_shape && (!read || std::bit_cast<uint64_t>(quick) !=
                                                           std::bit_cast<uint64_t>(expected)))) {
      ADD_FAILURE() << "\"" << field << "\" d=" << d << " after '" << before << "': taken "
                    << by_shape << " " << quick << ", general " << read << " " << expected;
      ++failures;
    }
    if (by_shape) ++taken;
  };
  const struct {
    const char* field;
    int32_t d;
  } edges[] = {
      {"-99999.999", 3},
      {"  8871.549", 3},
      {"     0.000", 3},
      {"    -0.000", 3},
      {"    +0.000", 3},
      {"      .000", 3},
      {"     -.001", 3},
      {"100000.000", 3},
      {"   -10.000", 3},
      {"99999999.9999999", 7},
      {"999999999999.999", 3},
      {".000000000000001", 15},
      {"-.00000000000001", 14},
      {"99999999999999.9", 1},
      {"1.5", 1},
      {"-1.5", 1},
      {".5", 1},
      {"-.5", 1},
      {" 1.50", 2},
      {"1.0", 1},
      {"12345", 2},
      {"1.5E1", 1},
      {"1 .5", 1},
      {" 1.5 ", 1},
      {"--1.5", 1},
      {"+-1.5", 1},
      {"1+1.5", 1},
      {"1.5-", 1},
      {"1..5", 1},
      {" - 1.5", 1},
      {"  1.5\r\n", 3},
      {"1,5.000", 3},
      {"   .  ", 1},
      {"  +.", 1},
      {"\t1.5", 1},
      {"1.5\t", 1},
      {"1\x80.5", 1},
      {"12.34", 1},
      {"12.34", 3},
  };
  for (const auto& e : edges) {
    const std::string field = e.field;
    for (const char before : {' ', '9', '.', '-'}) check(field, e.d, before);
  }
  std::mt19937_64 rng(1213);
  const char junk[] = "0123456789. +-E,\t\r\x80";
  for (int32_t i = 0; i < TEXT_COUNT && failures < 10; ++i) {
    const uint64_t r = rng();
    const int32_t w = 2 + static_cast<int32_t>(r % 15);
    const int32_t d = 1 + static_cast<int32_t>((r >> 8) % static_cast<uint64_t>(w - 1));
    // Blanks, a sign, digits up to the point, the point, d digits.
    const int32_t room = w - d - 1;
    const int32_t blanks = static_cast<int32_t>((r >> 16) % static_cast<uint64_t>(room + 1));
    std::string field(static_cast<size_t>(blanks), ' ');
    if (blanks < room && ((r >> 20) & 1)) field += ((r >> 21) & 1) ? '-' : '+';
    uint64_t digits = rng();
    while (static_cast<int32_t>(field.size()) < room) {
      field += static_cast<char>('0' + digits % 10);
      digits = digits / 10 != 0 ? digits / 10 : rng();
    }
    field += '.';
    for (int32_t k = 0; k < d; ++k) {
      field += static_cast<char>('0' + digits % 10);
      digits = digits / 10 != 0 ? digits / 10 : rng();
    }
    if ((r >> 24) % 8 == 0) {
      field[(r >> 28) % field.size()] = junk[(r >> 36) % (sizeof junk - 1)];
    }
    check(field, d, junk[(r >> 44) % (sizeof junk - 1)]);
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(taken, TEXT_COUNT / 2);
}

// The 4-byte real of a fixed-point field, found by a multiplication unless a value
// halfway between two 4-byte reals lies near, must be the general reader's value rounded
// to a 4-byte real. Edge mantissas first: the values halfway between 4-byte reals that a
// field of at most 15 digits can hold (every binade from 2^14 to 2^40) and their
// neighbours one unit of the last digit away, then a million random mantissas of 1 to 15
// digits under every d.
TEST(InputConversionProperty, FixedPointSinglesMatchTheGeneralReader) {
  int32_t failures = 0;
  auto check = [&](uint64_t mantissa, int32_t d, bool negative) {
    std::string digits = std::to_string(mantissa);
    if (static_cast<int32_t>(digits.size()) <= d) {
      digits.insert(0, static_cast<size_t>(d + 1) - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<size_t>(d), ".");
    const std::string field = (negative ? "-" : "") + digits;
    double general = 0.0;
    ASSERT_TRUE(general_field_value(field, d, general)) << field;
    const float quick = fixed_point_single(fixed_point_shape(WINDOW_BYTES, d), mantissa, negative);
    if (std::bit_cast<uint32_t>(quick) != std::bit_cast<uint32_t>(static_cast<float>(general))) {
      ADD_FAILURE() << field << ": " << quick << ", general " << static_cast<float>(general);
      ++failures;
    }
  };
  std::mt19937_64 rng(1214);
  for (int32_t e = 14; e <= 40; ++e) {
    for (int32_t i = 0; i < 200; ++i) {
      // (2k + 1) * 2^(e - 24) with 2^23 <= k < 2^24: halfway between two 4-byte reals.
      const uint64_t odd = 2 * ((uint64_t{1} << 23) + rng() % (uint64_t{1} << 23)) + 1;
      uint64_t mantissa = odd;
      int32_t d = 1;
      if (e >= 24) {
        mantissa = (odd << (e - 24)) * 10;
      } else {
        d = 24 - e;
        for (int32_t k = 0; k < d; ++k) mantissa *= 5;
      }
      for (const uint64_t m : {mantissa - 1, mantissa, mantissa + 1}) check(m, d, (i & 1) != 0);
    }
  }
  for (int32_t i = 0; i < TEXT_COUNT && failures < 10; ++i) {
    const uint64_t r = rng();
    const auto count = static_cast<int32_t>(1 + r % 15);
    const auto d = static_cast<int32_t>(1 + (r >> 8) % 15);
    check(rng() % static_cast<uint64_t>(EXACT_POWERS_OF_TEN[count]), d, (r >> 16) & 1);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace rtlib
