// Formatted READ statements through the public calls against records held in memory:
// numeric fields (short records, commas, blanks under BN and BZ, signs, implied decimal
// digits), positioning, Q, A fields, logicals, complex values, Z, B and O, the end of
// file and end of record, the size variable and the matching errors.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "memory_unit.h"
#include "rtlib/edit/format_walker.h"
#include "rtlib/services/errors.h"
#include "test_support.h"

namespace rtlib {
namespace {

using test::MemoryUnit;

// Negative statuses that read() returns as they stand; expected_status passes them through
// unchanged, while positive codes go through error_number first.
constexpr int32_t STATUS_EOF = -1;
constexpr int32_t STATUS_END_OF_RECORD = -2;

using InItem = std::function<int32_t()>;

// Each test gets a started library and a fresh in-memory unit; all reads of one test share that
// unit, so flags set on it stay set until the test ends.
class FormattedRead : public ::testing::Test {
 protected:
  void SetUp() override {
    test::start_library();
    memory_ = std::make_unique<MemoryUnit>();
  }
  // format_walk_state and record_state are library-wide, so they are reset after every test to
  // keep one test's statement state out of the next.
  void TearDown() override {
    memory_.reset();
    format_walk_state.reset();
    record_state.reset();
  }

  // A formatted READ asking for every status: answers the first one that is not 0.
  int32_t read(const std::string& input, const std::string& format,
               const std::vector<InItem>& items, const char* advance = nullptr,
               int32_t* size = nullptr) {
    // The flags are only ever added, never cleared: once blank_zero_ or pad_ is set, every later
    // read in the same test runs with BZ or padding on the unit.
    memory_->set_input(input);
    if (blank_zero_) memory_->unit()->flags |= UNIT_BLANK_ZERO;
    if (pad_) memory_->unit()->xflags |= X_PAD;
    // The format goes in with its length, and the advance text with its strlen, or 0 when there is
    // none; size is where the count of field characters goes.
    io_read_begin(MemoryUnit::NUMBER, format.data(), static_cast<int32_t>(format.size()), advance,
                  advance != nullptr ? static_cast<int32_t>(std::strlen(advance)) : 0, size, 7);
    // Every item runs even after one fails, but only the first nonzero status is kept; in the
    // "format error reached" row the first I2 gives 0, so the second item's failure is the result.
    int32_t status = 0;
    for (const InItem& item : items) {
      const int32_t s = item();
      if (status == 0) status = s;
    }
    // io_read_end runs on every path, and its status counts only when no item has already reported
    // one.
    const int32_t end = io_read_end();
    return status != 0 ? status : end;
  }

  std::unique_ptr<MemoryUnit> memory_;
  bool blank_zero_ = false;
  bool pad_ = false;
};

// One row is one READ whose item list has as many 4-byte integers as expected has entries.
struct IntegerRow {
  const char* name;
  std::string format;
  std::string input;
  std::vector<int32_t> expected;  // the variables start as -1
  int32_t error_code = 0;         // or STATUS_EOF, STATUS_END_OF_RECORD as they stand
  const char* advance = nullptr;
};

// For example 82 becomes error_number(82), while 0, STATUS_EOF and STATUS_END_OF_RECORD come back
// unchanged.
int32_t expected_status(int32_t code) { return code > 0 ? error_number(code) : code; }

TEST_F(FormattedRead, IntegerFields) {
  // Worked rows: under BZ " 1 2" reads 102 because both blanks count as zero digits, while BN
  // drops them to give 12; T3,I2,T1,I2 on "1234" reads columns 3-4 and then 1-2; Q after I1 on
  // "12345" finds 4 characters left; a short record reads its missing field as 0.
  const IntegerRow rows[] = {
      {"short record: the second field is empty", "(I3,I3)", "12\n", {12, 0}},
      {"a comma ends a field", "(I3,I3)", "1,2\n", {1, 2}},
      {"blanks dropped under BN", "(BN,I4)", " 1 2\n", {12}},
      {"blanks are zeros under BZ", "(BZ,I4)", " 1 2\n", {102}},
      {"BN is the default", "(I4)", " 1 2\n", {12}},
      {"sign and leading zeros", "(I5,I3)", "  -07007\n", {-7, 7}},
      {"the most negative value", "(I11)", "-2147483648\n", {INT32_MIN}},
      {"slash: the next record", "(I2/I2)", "1\n2\n", {1, 2}},
      {"reversion: the next record", "(I2)", "12\n34\n", {12, 34}},
      {"X skips", "(2X,I2)", "1234\n", {34}},
      {"T right, then left", "(T3,I2,T1,I2)", "1234\n", {34, 12}},
      {"TL reads again", "(I2,TL1,I2)", "123\n", {12, 23}},
      {"X beyond the record end", "(9X,I2)", "123\n", {0}},
      {"Q counts what is left", "(I1,Q)", "12345\n", {1, 4}},
      {"Q of an empty record", "(Q)", "\n", {0}},
      {"G for an integer", "(G5.1)", "   12\n", {12}},
      {"Z, B, O", "(Z4,B8,O3)", "  FF00000101777\n", {255, 5, 511}},
      {"invalid hex digit", "(Z2)", "GG\n", {-1}, 82},
      {"invalid integer", "(I2)", "ab\n", {-1}, 5},
      {"too large for 32 bits", "(I12)", " 2147483648\n", {-1}, 4},
      {"F for an integer", "(F4.1)", "1\n", {-1}, 18},
      {"literal in a READ", "('x',I2)", "12\n", {-1}, 81},
      {"Ctrl-Z in a field is the end of file",
       "(I3)",
       "1\x1a"
       "2\n",
       {-1},
       STATUS_EOF},
      {"nonadvancing: a field cut by the record end",
       "(I5)",
       "12\n",
       {12},
       STATUS_END_OF_RECORD,
       "NO"},
      {"format error reached", "(I2,3Q)", "12\n", {12, -1}, 100},
  };
  for (const IntegerRow& row : rows) {
    // Variables start at -1 so a field that stores nothing is visible; the error rows expect -1
    // left in place.
    std::vector<int32_t> values(row.expected.size(), -1);
    std::vector<InItem> items;
    // Each lambda keeps a reference into values, so values must not grow or move once the items
    // are built.
    for (int32_t& v : values) items.push_back([&v] { return io_in_i4_f(&v); });
    EXPECT_EQ(read(row.input, row.format, items, row.advance), expected_status(row.error_code))
        << row.name;
    EXPECT_EQ(values, row.expected) << row.name;
  }
}

// Setting blank_zero_ puts BZ on the unit: plain I4 then reads " 1 2" as 102, and a BN in the
// format overrides the unit for that statement, giving 12 even though the unit flag is set again
// for the second read.
TEST_F(FormattedRead, UnitBlankSettingIsTheDefault) {
  blank_zero_ = true;
  int32_t v = -1;
  EXPECT_EQ(read(" 1 2\n", "(I4)", {[&] { return io_in_i4_f(&v); }}), 0);
  EXPECT_EQ(v, 102);
  EXPECT_EQ(read(" 1 2\n", "(BN,I4)", {[&] { return io_in_i4_f(&v); }}), 0);
  EXPECT_EQ(v, 12);
}

struct RealRow {
  const char* name;
  std::string format;
  std::string input;
  double expected;
  int32_t error_code = 0;
};

TEST_F(FormattedRead, RealFields) {
  // Worked rows: F6.2 on "  1234" has no point, so the last 2 digits are decimals and it reads
  // 12.34; 2P with no exponent divides by 100, so 5 reads 0.05; F5.1 on "1," stops at the comma
  // and reads 1 with one implied decimal, 0.1; BZ E5.0 on "1 E 1" takes "1 " as 10, then times 10
  // to the 1.
  const RealRow rows[] = {
      {"implied decimal digits", "(F6.2)", "  1234\n", 12.34},
      {"a point overrides them", "(F6.2)", " 1.5  \n", 1.5},
      {"exponent", "(E10.3)", "    1.5E2\n", 150.0},
      {"D exponent", "(D10.3)", "  1.5D+02\n", 150.0},
      {"sign then point", "(F4.0)", "-.5 \n", -0.5},
      {"blanks as zeros, not after E", "(BZ,E5.0)", "1 E 1\n", 100.0},
      {"scale factor without exponent", "(2P,F6.0)", "     5\n", 0.05},
      {"a comma ends the field", "(F5.1)", "1,\n", 0.1},
      {"a short record", "(F8.2)", "3.25\n", 3.25},
      {"519 characters of one value", "(F519.0)", std::string(518, '0') + "5\n", 5.0},
      {"I for a real", "(I4)", "12\n", -1.0, 17},
      {"letters", "(F4.1)", "1.5x\n", -1.0, 7},
  };
  for (const RealRow& row : rows) {
    double v = -1.0;
    // Error rows also expect v still at -1.0, checked on the next line.
    EXPECT_EQ(read(row.input, row.format, {[&] { return io_in_r8_f(&v); }}),
              row.error_code == 0 ? 0 : error_number(row.error_code))
        << row.name;
    EXPECT_EQ(v, row.expected) << row.name;  // exactly the nearest double
  }
}

// The c8 item takes two of the three F4.1 descriptors, one per part, and the r4 item takes the
// third: " 1.5", " 2.5" and " 3.5".
TEST_F(FormattedRead, ComplexAndFourByteReals) {
  float c[2] = {-1.0f, -1.0f};
  float r = -1.0f;
  EXPECT_EQ(read(" 1.5 2.5 3.5\n", "(3F4.1)",
                 {[&] { return io_in_c8_f(c); }, [&] { return io_in_r4_f(&r); }}),
            0);
  EXPECT_EQ(c[0], 1.5f);
  EXPECT_EQ(c[1], 2.5f);
  EXPECT_EQ(r, 3.5f);
}

TEST_F(FormattedRead, CharacterAndLogicalFields) {
  char five[5];
  char three[3];
  // A3 takes "abc" and A5 takes "defgh", both from one record.
  EXPECT_EQ(read("abcdefghijk\n", "(A3,A5)",
                 {[&] { return io_in_char_f(five, 5); }, [&] { return io_in_char_f(three, 3); }}),
            0);
  EXPECT_EQ(std::string(five, 5), "abc  ");  // shorter field: blanks after it
  EXPECT_EQ(std::string(three, 3), "fgh");   // longer field: its last characters

  // A with no width takes as many characters as the item has bytes, four for a 4-byte integer,
  // here "abcd".
  int32_t as_text = 0;
  EXPECT_EQ(read("abcd\n", "(A)", {[&] { return io_in_i4_f(&as_text); }}), 0);
  EXPECT_EQ(as_text, 0x64636261);

  // A record end inside an A field: error 90 on a file without padding, blanks with it.
  char four[4];
  EXPECT_EQ(read("ab\n", "(A)", {[&] { return io_in_char_f(four, 4); }}), error_number(90));
  // Even when the read fails, the variable holds the characters found, padded with blanks.
  EXPECT_EQ(std::string(four, 4), "ab  ");
  // pad_ stays set for the rest of the test, so the nonadvancing read below pads too and still
  // reports the end-of-record status.
  pad_ = true;
  EXPECT_EQ(read("cd\n", "(A)", {[&] { return io_in_char_f(four, 4); }}), 0);
  EXPECT_EQ(std::string(four, 4), "cd  ");
  // Nonadvancing with a branch for it: the end-of-record condition.
  EXPECT_EQ(read("ef\n", "(A)", {[&] { return io_in_char_f(four, 4); }}, "NO"),
            STATUS_END_OF_RECORD);
  EXPECT_EQ(std::string(four, 4), "ef  ");

  // t starts false and f true, so each check shows the read changed it; L2 on " T" gives 1 and L3
  // on ".F." gives 0.
  int32_t t = 0;
  int32_t f = 1;
  EXPECT_EQ(
      read(" T.F.\n", "(L2,L3)", {[&] { return io_in_l4_f(&t); }, [&] { return io_in_l4_f(&f); }}),
      0);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(f, 0);
  // An x where a logical value belongs fails with error 79.
  EXPECT_EQ(read(" x\n", "(L2)", {[&] { return io_in_l4_f(&t); }}), error_number(79));
}

// Nonadvancing with a size variable: I3 counts 3 characters and A2 counts 2, so size is 5.
TEST_F(FormattedRead, SizeVariableCountsFieldCharacters) {
  int32_t size = -1;
  int32_t v = 0;
  char two[2];
  EXPECT_EQ(
      read("12345\n", "(I3,A2)",
           {[&] { return io_in_i4_f(&v); }, [&] { return io_in_char_f(two, 2); }}, "NO", &size),
      0);
  EXPECT_EQ(v, 123);
  EXPECT_EQ(std::string(two, 2), "45");
  EXPECT_EQ(size, 5);
}

}  // namespace
}  // namespace rtlib
