// Numeric input conversion: integer and radix texts, the ranges of 1- and 2-byte items,
// real texts with their exponents, ranges, scale factor and implied digits, and logicals.
#include "rtlib/edit/input_conversion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "rtlib/edit/edit_buffer.h"
#include "rtlib/edit/edit_descriptor.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/services/errors.h"

namespace rtlib {
namespace {

// Statuses a caught conversion error gives.
constexpr int32_t E_INT_OVERFLOW = 6100;
constexpr int32_t E_INT_CHAR = 6101;
constexpr int32_t E_REAL_OVERFLOW = 6102;
constexpr int32_t E_REAL_LEFT_OVER = 6103;
constexpr int32_t E_REAL4_RANGE = 6104;
constexpr int32_t E_DESCRIPTOR = 6206;
constexpr int32_t E_SECOND_MARK = 6302;
constexpr int32_t E_RADIX = 6303;
constexpr int32_t E_LOGICAL = 6507;

// Byte pattern written over the whole element before each case; any byte still holding it
// afterwards was not written by the conversion, which is what untouched_from checks.
constexpr uint8_t FILL = 0xAA;

class InputConversionTest : public ::testing::Test {
 protected:
  // Makes unit 0 the current unit of a READ statement, keeping the previous unit for TearDown;
  // fmt_desc starts as DESC_F, which read_real calls outside RealTexts rely on, since
  // convert_real_value rejects some descriptors with E_DESCRIPTOR.
  void SetUp() override {
    unit_ = allocate_unit(0);
    set_unit_name(unit_, "test");
    unit_->fmt_desc = DESC_F;
    saved_unit_ = exec_state.unit;
    exec_state.unit = unit_;
    exec_state.kind = StatementKind::Read;
    std::memset(element_, FILL, sizeof element_);
  }
  // Clears the item and the error-branch flag so no later test inherits a current item or a
  // pending branch, and only then frees the unit.
  void TearDown() override {
    exec_state.unit = saved_unit_;
    exec_state.item = CurrentItem{};
    exec_state.err_branch = false;
    free_unit(unit_);
  }

  // Makes the element buffer the current item of the given type.
  void select_item(IoType type) {
    // The address always points at the 16-byte element_, and the size comes from ELEMENT_SIZE
    // indexed by the type's number, so a converter writes at most that many bytes there.
    exec_state.item.type = static_cast<int32_t>(type);
    exec_state.item.addr = element_;
    exec_state.item.size = ELEMENT_SIZE[static_cast<int>(type)];
  }

  // Puts text into the edit buffer, unterminated, with digits behind it that a converter
  // reading past the length would take in.
  static int32_t set_text(const std::string& text) {
    // Filling the whole buffer with '7' first means a converter that ignored the length would read
    // "12" as "12777…" and fail the value check instead of passing by chance.
    std::memset(edit_buffer.text, '7', sizeof edit_buffer.text);
    std::memcpy(edit_buffer.text, text.data(), text.size());
    return static_cast<int32_t>(text.size());
  }

  // Runs a conversion as a statement with a status variable would: 0 or the status.
  template <typename F>
  static int32_t run(F convert) {
    // With err_branch set, as for a statement with a status variable, a conversion error unwinds
    // as StatementUnwind and its status is returned; on that path err_branch stays set until the
    // next run or TearDown.
    RecoveryPoint recovery;
    exec_state.err_branch = true;
    try {
      convert();
    } catch (const StatementUnwind& unwind) {
      return unwind.status;
    }
    exec_state.err_branch = false;
    return 0;
  }

  int32_t read_integer(const std::string& text) {
    const int32_t length = set_text(text);
    // convert_integer_value gives the value; store_integer_item writes it to the current item, and
    // that step is where the 1- and 2-byte ranges are checked.
    return run([&] { store_integer_item(convert_integer_value(length)); });
  }
  int32_t read_real(const std::string& text) {
    const int32_t length = set_text(text);
    // The text is passed as pointer and length so complex parts can start inside the buffer; the
    // converter writes the current item itself.
    return run([&] { convert_real_value(edit_buffer.text, length); });
  }

  // Copies the bytes out with memcpy, so any type can be read from the byte array whatever its
  // alignment.
  template <typename T>
  T element() const {
    T value;
    std::memcpy(&value, element_, sizeof value);
    return value;
  }
  // With offset 0 this proves nothing was written; with the item size it proves nothing was
  // written past the item.
  bool untouched_from(int32_t offset) const {
    for (size_t i = static_cast<size_t>(offset); i < sizeof element_; ++i) {
      if (element_[i] != FILL) return false;
    }
    return true;
  }

  Unit* unit_ = nullptr;
  Unit* saved_unit_ = nullptr;
  // Sixteen bytes hold any item used here, and the 8-byte alignment lets the converter store a
  // Real8 directly through item.addr.
  alignas(8) uint8_t element_[16];
};

struct IntegerCase {
  const char* name;
  const char* text;
  int32_t value;   // expected when status is 0
  int32_t status;  // 0 or the caught error status
};

// Radix texts are read as 32-bit patterns, so "16#FFFFFFFF" is -1 and negating "16#80000000" wraps
// to INT32_MIN; as a worked number, 36#1z141z3 is 2176782336 + 2116316160 + 1679616 + 186624 +
// 1296 + 1260 + 3 = 4294967295, the largest pattern, so one more overflows.
TEST_F(InputConversionTest, IntegerTexts) {
  const IntegerCase cases[] = {
      {"largest", "2147483647", INT32_MAX, 0},
      {"one beyond", "2147483648", 0, E_INT_OVERFLOW},
      {"plus one beyond", "+2147483648", 0, E_INT_OVERFLOW},
      {"smallest", "-2147483648", INT32_MIN, 0},
      {"smallest with a zero", "-02147483648", 0, E_INT_OVERFLOW},
      {"far beyond", "99999999999", 0, E_INT_OVERFLOW},
      {"negative", "-2147483647", -2147483647, 0},
      {"leading zeros", "007", 7, 0},
      {"empty", "", 0, 0},
      {"plus alone", "+", 0, 0},
      {"minus alone", "-", 0, 0},
      {"Ctrl-Z ends the text", "42\x1a", 42, 0},
      {"point", "1.0", 0, E_INT_CHAR},
      {"embedded blank", "1 2", 0, E_INT_CHAR},
      {"leading blank", " 12", 0, E_INT_CHAR},
      {"letter", "12a", 0, E_INT_CHAR},
      {"second sign", "+-1", 0, E_INT_CHAR},
      {"hex lower", "16#ff", 255, 0},
      {"hex without radix", "#FF", 255, 0},
      {"binary", "2#11111111", 255, 0},
      {"all ones is -1", "16#FFFFFFFF", -1, 0},
      {"negated pattern", "-16#FFFFFFFF", 1, 0},
      {"sign before radix", "-#a", -10, 0},
      {"sign bit pattern", "16#80000000", INT32_MIN, 0},
      {"negated sign bit", "-16#80000000", INT32_MIN, 0},
      {"33 bits", "16#100000000", 0, E_INT_OVERFLOW},
      {"32 binary ones", "2#11111111111111111111111111111111", -1, 0},
      {"33 binary digits", "2#100000000000000000000000000000000", 0, E_INT_OVERFLOW},
      {"radix 36 top", "36#1z141z3", -1, 0},
      {"radix 36 sum wraps", "36#1z141z4", 0, E_INT_OVERFLOW},
      {"radix 10 signed range", "10#2147483647", INT32_MAX, 0},
      {"radix 10 beyond", "10#2147483648", 0, E_INT_OVERFLOW},
      {"no digits after mark", "16#", 0, 0},
      {"radix 37", "37#1", 0, E_RADIX},
      {"radix 1", "1#0", 0, E_RADIX},
      {"radix 0", "0#0", 0, E_RADIX},
      {"digit beyond hex", "16#G", 0, E_INT_CHAR},
      {"digit beyond octal", "8#8", 0, E_INT_CHAR},
      {"sign after mark", "16#-1", 0, E_INT_CHAR},
      {"Ctrl-Z after mark", "16#1\x1a", 0, E_INT_CHAR},
      {"second mark", "8#1#2", 0, E_SECOND_MARK},
      {"bad digit before second mark", "8#9#2", 0, E_INT_CHAR},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for each case because an earlier successful case wrote into the element.
    std::memset(element_, FILL, sizeof element_);
    select_item(IoType::Int4);
    const int32_t status = read_integer(c.text);
    EXPECT_EQ(status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(element<int32_t>(), c.value);
    } else {
      // On error no byte of the element may change, not even a partial store.
      EXPECT_TRUE(untouched_from(0)) << "the element changed on error";
    }
    // Holds for success and error alike, so a 4-byte item is written in exactly its 4 bytes.
    EXPECT_TRUE(untouched_from(4));
  }
}

// parse_integer_text sets value to 0 whenever the status is not Ok; "12" is the only Ok text, so
// 12 is expected there.
TEST_F(InputConversionTest, ParseStatusesAndZeroValueOnFailure) {
  const struct {
    const char* text;
    IntegerParseStatus status;
  } cases[] = {
      {"12", IntegerParseStatus::Ok},
      {"4294967296", IntegerParseStatus::Overflow},
      {"2#1#1", IntegerParseStatus::SecondRadixMark},
      {"40#1", IntegerParseStatus::RadixOutOfRange},
      {"1x", IntegerParseStatus::InvalidCharacter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const IntegerParseResult r = parse_integer_text(c.text);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.value, c.status == IntegerParseStatus::Ok ? 12 : 0);
  }
}

struct RangeCase {
  const char* name;
  IoType type;
  const char* text;
  int32_t status;
};

// "16#FF" is 255 as a value, above the 1-byte top of 127, so a radix pattern is range-checked and
// not stored as the narrower item's bits.
TEST_F(InputConversionTest, SmallIntegerRanges) {
  const RangeCase cases[] = {
      {"1-byte top", IoType::Int1, "127", 0},
      {"1-byte bottom", IoType::Int1, "-128", 0},
      {"1-byte 128", IoType::Int1, "128", E_INT_OVERFLOW},
      {"1-byte 200", IoType::Int1, "200", E_INT_OVERFLOW},
      {"1-byte -129", IoType::Int1, "-129", E_INT_OVERFLOW},
      {"1-byte pattern beyond", IoType::Int1, "16#FF", E_INT_OVERFLOW},
      {"2-byte top", IoType::Int2, "32767", 0},
      {"2-byte bottom", IoType::Int2, "-32768", 0},
      {"2-byte 32768", IoType::Int2, "32768", E_INT_OVERFLOW},
      {"2-byte -32769", IoType::Int2, "-32769", E_INT_OVERFLOW},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(element_, FILL, sizeof element_);
    select_item(c.type);
    EXPECT_EQ(read_integer(c.text), c.status);
    const int32_t size = ELEMENT_SIZE[static_cast<int>(c.type)];
    if (c.status != 0) {
      EXPECT_TRUE(untouched_from(0)) << "the element changed on error";
      continue;
    }
    // Reads the stored value back, signed, at the item's width; every success text is plain
    // decimal, so std::stoi of the text is the expected value.
    const int32_t stored =
        c.type == IoType::Int1 ? element<int8_t>() : static_cast<int32_t>(element<int16_t>());
    EXPECT_EQ(stored, std::stoi(c.text));
    EXPECT_TRUE(untouched_from(size)) << "bytes beyond the element changed";
  }
}

struct RealCase {
  const char* name;
  std::string_view text;
  IoType type;
  double value;  // expected (as stored, widened) when status is 0
  int32_t status;
  // The defaults let most cases give five fields; d, scale and desc are put into the unit's format
  // fields by the loop.
  int32_t d = 0;      // implied fraction digits
  int32_t scale = 0;  // scale factor
  uint8_t desc = DESC_F;
};

// Worked cases: "12345" with d=2 has no point, so it gives 123.45, while a written point overrides
// d; scale 2 divides "5" by 100 to give 0.05, but not once an exponent is present ("5E0" stays
// 5.0); "125" with d=1 and scale 2 is 12.5/100 = 0.125; "2-4" is 2e-4. 1e40 fits a double but not
// a 4-byte real (E_REAL4_RANGE), while 1e400 overflows a double (E_REAL_OVERFLOW) whatever the
// item. Underflow becomes 0 with no error. In "9007199254740993.000000001" the 25th digit is
// dropped, and 9007199254740993 rounds to even, 2^53.
TEST_F(InputConversionTest, RealTexts) {
  const IoType R4 = IoType::Real4;
  const IoType R8 = IoType::Real8;
  const RealCase cases[] = {
      {"plain", "1.5", R8, 1.5, 0},
      {"point first", ".5", R8, 0.5, 0},
      {"point last", "5.", R8, 5.0, 0},
      {"signed", "-2.25", R8, -2.25, 0},
      {"plus", "+7", R8, 7.0, 0},
      {"leading blanks", " \t1.5", R8, 1.5, 0},
      {"E exponent", "1.5E3", R8, 1500.0, 0},
      {"e with sign", "1.5e+3", R8, 1500.0, 0},
      {"D exponent", "1.5D3", R8, 1500.0, 0},
      {"d negative", "25d-1", R8, 2.5, 0},
      {"sign-started exponent", "1.5+3", R8, 1500.0, 0},
      {"sign-started negative", "2-4", R8, 0.0002, 0},
      {"decimal tenth", "0.1", R8, 0.1, 0},
      {"tenth into 4 bytes", "0.1", R4, static_cast<double>(0.1f), 0},
      {"1e40 into 8 bytes", "1e40", R8, 1e40, 0},
      {"1e40 into 4 bytes", "1e40", R4, 0, E_REAL4_RANGE},
      {"-1e40 into 4 bytes", "-1e40", R4, 0, E_REAL4_RANGE},
      {"largest 4-byte", "3.4028234663852886e38", R4, static_cast<double>(FLT_MAX), 0},
      {"beyond 4-byte", "3.4028235e38", R4, 0, E_REAL4_RANGE},
      {"1e-50 into 4 bytes", "1e-50", R4, 0.0, 0},
      {"4-byte denormal", "1e-45", R4, static_cast<double>(1e-45f), 0},
      {"1e-400 into 8 bytes", "1e-400", R8, 0.0, 0},
      {"1e400", "1e400", R8, 0, E_REAL_OVERFLOW},
      {"1e400 into 4 bytes", "1e400", R4, 0, E_REAL_OVERFLOW},
      {"-1e400", "-1e400", R8, 0, E_REAL_OVERFLOW},
      {"largest double", "1.7976931348623157e308", R8, DBL_MAX, 0},
      {"beyond double", "1.8e308", R8, 0, E_REAL_OVERFLOW},
      {"smallest denormal", "4.9e-324", R8, 4.9e-324, 0},
      {"below half the smallest", "2.4e-324", R8, 0.0, 0},
      {"exponent above the cap", "1e99999", R8, 0, E_REAL_OVERFLOW},
      {"exponent below the cap", "1e-99999", R8, 0.0, 0},
      {"zero with a huge exponent", "0e99999", R8, 0.0, 0},
      {"many leading zeros", "000000000000000000000000000001.5", R8, 1.5, 0},
      {"tiny with many zeros", "0.00000000000000000000000000000125", R8, 1.25e-30, 0},
      {"extra integer digits raise the exponent", "1234567890123456789012345678", R8,
       1.23456789012345678901234e27, 0},
      {"digits beyond the 24th are ignored", "9007199254740993.000000001", R8, 9007199254740992.0,
       0},
      {"empty", "", R8, 0.0, 0},
      {"letter left over", "1.5E", R8, 0, E_REAL_LEFT_OVER},
      {"letter and sign left over", "1.5E+", R8, 0, E_REAL_LEFT_OVER},
      {"sign left over", "1.5+", R8, 0, E_REAL_LEFT_OVER},
      {"blank after the letter", "1.5E 3", R8, 0, E_REAL_LEFT_OVER},
      {"unknown letter", "1.5Q3", R8, 0, E_REAL_LEFT_OVER},
      {"second point", "1.5.2", R8, 0, E_REAL_LEFT_OVER},
      {"point in the exponent", "1E2.5", R8, 0, E_REAL_LEFT_OVER},
      {"trailing blank", "1.5 ", R8, 0, E_REAL_LEFT_OVER},
      {"sign alone", "-", R8, 0, E_REAL_LEFT_OVER},
      {"point alone", ".", R8, 0, E_REAL_LEFT_OVER},
      {"blanks alone", "  ", R8, 0, E_REAL_LEFT_OVER},
      {"letters", "abc", R8, 0, E_REAL_LEFT_OVER},
      {"no infinity", "inf", R8, 0, E_REAL_LEFT_OVER},
      {"embedded NUL", std::string_view("1\0002", 3), R8, 0, E_REAL_LEFT_OVER},
      {"implied digits", "12345", R8, 123.45, 0, 2},
      {"implied digits with a point", "123.45", R8, 123.45, 0, 2},
      {"implied digits with an exponent", "12345E1", R8, 1234.5, 0, 2},
      {"scale factor", "5", R8, 0.05, 0, 0, 2},
      {"scale factor with an exponent", "5E0", R8, 5.0, 0, 0, 2},
      {"negative scale factor", "5", R8, 500.0, 0, 0, -2},
      {"scale and implied digits", "125", R4, static_cast<double>(0.125f), 0, 1, 2},
      {"D descriptor", "1.5", R8, 1.5, 0, 0, 0, DESC_D},
      {"E descriptor", "1.5", R8, 1.5, 0, 0, 0, DESC_E},
      {"G descriptor", "1.5", R8, 1.5, 0, 0, 0, DESC_G},
      {"ES descriptor", "1.5", R8, 1.5, 0, 0, 0, DESC_EXTENDED},
      {"I descriptor", "1.5", R8, 0, E_DESCRIPTOR, 0, 0, DESC_I},
      {"Z descriptor", "1.5", R4, 0, E_DESCRIPTOR, 0, 0, DESC_Z},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(element_, FILL, sizeof element_);
    select_item(c.type);
    // The converter reads the descriptor, implied digits and scale from the current unit, so they
    // are set anew for each case.
    unit_->fmt_desc = c.desc;
    unit_->fmt_sub = SUB_ES;  // the extended form is ES
    unit_->fmt_d = c.d;
    unit_->fmt_scale = c.scale;
    EXPECT_EQ(read_real(std::string(c.text)), c.status);
    // The item size here comes from the type, used to check that no byte past the item changed.
    const int32_t size = c.type == R4 ? 4 : 8;
    if (c.status != 0) {
      EXPECT_TRUE(untouched_from(0)) << "the element changed on error";
      continue;
    }
    // Widening a float to double is exact, so EXPECT_EQ compares bit-exactly against the cases'
    // static_cast<double>(float) values.
    const double stored = c.type == R4 ? element<float>() : element<double>();
    EXPECT_EQ(stored, c.value);
    EXPECT_TRUE(untouched_from(size)) << "bytes beyond the element changed";
  }
}

TEST_F(InputConversionTest, NegativeZeroKeepsItsSign) {
  select_item(IoType::Real8);
  ASSERT_EQ(read_real("-0.0"), 0);
  EXPECT_EQ(element<double>(), 0.0);
  // -0.0 compares equal to 0.0, so only signbit shows that the sign was kept.
  EXPECT_TRUE(std::signbit(element<double>()));
}

TEST_F(InputConversionTest, ComplexPartsConvertInTurn) {
  select_item(IoType::Complex8);
  set_text("1.5,-2.5");
  // The first part is "1.5", 3 characters; the second starts at offset 4, after the comma, and is
  // 4 characters, "-2.5".
  ASSERT_EQ(run([] { convert_real_value(edit_buffer.text, 3); }), 0);
  // Each part is converted into the item address and size; advancing by item.size puts the second
  // part at offset 4, where parts[1] expects it, so the Complex8 item size is that of one 4-byte
  // part.
  exec_state.item.addr += exec_state.item.size;
  ASSERT_EQ(run([] { convert_real_value(edit_buffer.text + 4, 4); }), 0);
  float parts[2];
  std::memcpy(parts, element_, sizeof parts);
  EXPECT_EQ(parts[0], 1.5f);
  EXPECT_EQ(parts[1], -2.5f);
  // The comma at offset 3 is unchanged, so the converter did not write into the text it read.
  EXPECT_EQ(edit_buffer.text[3], ',') << "the text must only be read";

  // A 4-byte complex part has the 4-byte range.
  exec_state.item.addr = element_;
  set_text("1e39");
  EXPECT_EQ(run([] { convert_real_value(edit_buffer.text, 4); }), E_REAL4_RANGE);
  EXPECT_EQ(element<float>(), 1.5f);
}

// consumed counts the characters accepted: "1.5E" stops at 3 and flags the leftover letter, "2-"
// stops at 1. An empty text only lacks digits. "1e-310", though a double denormal, is still
// flagged as underflow, while a zero mantissa as in "0e-400" raises no flag.
TEST_F(InputConversionTest, ScanReportsConsumedAndFlags) {
  const struct {
    const char* text;
    int32_t consumed;
    uint32_t flags;
  } cases[] = {
      {"  1.5", 5, 0},
      {"1.5E", 3, SCAN_UNCONSUMED},
      {"2-", 1, SCAN_UNCONSUMED},
      {"-", 0, SCAN_NO_DIGITS | SCAN_UNCONSUMED},
      {"", 0, SCAN_NO_DIGITS},
      {"1e400", 5, SCAN_OVERFLOW},
      {"1e-400", 6, SCAN_UNDERFLOW},
      {"1e-310", 6, SCAN_UNDERFLOW},
      {"0e-400", 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RealScanResult r = scan_decimal_text(c.text, 0, 0);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.flags, c.flags);
  }
}

struct LogicalCase {
  const char* name;
  const char* text;
  int32_t status;
  // 1 for a true value and 0 for a false one; it is only checked when status is 0.
  uint8_t first_byte;
};

// The same texts go into 1-, 2- and 4-byte logicals. The leading point is optional, letter case
// does not matter, and only the first letter decides ("true", ".t"); ".", "..T" and the empty text
// are errors.
TEST_F(InputConversionTest, LogicalTexts) {
  const LogicalCase cases[] = {
      {"T", "T", 0, 1},
      {".TRUE.", ".TRUE.", 0, 1},
      {"true", "true", 0, 1},
      {".t", ".t", 0, 1},
      {"F", "F", 0, 0},
      {".false.", ".false.", 0, 0},
      {"f", "f", 0, 0},
      {"other letter", "X", E_LOGICAL, 0},
      {"point alone", ".", E_LOGICAL, 0},
      {"empty", "", E_LOGICAL, 0},
      {"two points", "..T", E_LOGICAL, 0},
      {"digit", "1", E_LOGICAL, 0},
  };
  for (const IoType type : {IoType::Log1, IoType::Log2, IoType::Log4}) {
    for (const LogicalCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " into " +
                   std::to_string(ELEMENT_SIZE[static_cast<int>(type)]) + " bytes");
      std::memset(element_, FILL, sizeof element_);
      select_item(type);
      const int32_t length = set_text(c.text);
      EXPECT_EQ(run([&] { convert_logical_value(length); }), c.status);
      if (c.status != 0) {
        EXPECT_TRUE(untouched_from(0)) << "the element changed on error";
        continue;
      }
      EXPECT_EQ(element_[0], c.first_byte);
      // Even in a 2- or 4-byte logical the bytes after the first keep FILL, so the converter
      // stores a single byte.
      EXPECT_TRUE(untouched_from(1)) << "only the first byte is written";
    }
  }
}

}  // namespace
}  // namespace rtlib
