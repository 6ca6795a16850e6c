// The typed layer (rtlib.hpp) against the library itself: every item type written to a file
// unit and read back, list-directed and formatted, and the status form's end of file, error
// numbers and failing begin calls.
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <optional>
#include <span>
#include <string>

#include "rtlib/rtlib.hpp"
#include "tests/unit/test_support.h"

namespace {

constexpr int32_t UNIT = 20;

class TypedReal : public ::testing::Test, protected rtlib::test::TempFiles {
 protected:
  void SetUp() override { rtlib::test::start_library(); }
};

// Every scalar and array item type, written and read back on one file unit.
TEST_F(TypedReal, RoundTripEveryItemType) {
  const std::string file = path("items.txt");
  {
    rtlib::unit out(UNIT, file, {.status = "REPLACE", .delim = "QUOTE"});
    const int8_t i1 = -5;
    const int16_t i2 = 300;
    const int32_t i4 = 70000;
    const std::complex<float> c8{1.5f, -2};
    const std::complex<double> c16{3.25, 4};
    const int32_t matrix[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const std::array<int16_t, 2> pair{7, 8};
    const char fixed[4] = {'a', 'b', 'c', 'd'};
    EXPECT_TRUE(rtlib::write(rtlib::iostat, out, i1, i2, i4, 1.5f, 2.25, c8, c16,
                             rtlib::logical1(true), rtlib::logical2(false), rtlib::logical4(true),
                             std::string("str"), std::string_view("sv"), "lit", fixed, matrix, pair,
                             std::span<const int32_t>(matrix[1], 2))
                    .ok());
    EXPECT_TRUE(rtlib::write(rtlib::iostat, out, rtlib::format("(3I6,2F6.2,L2,A3,A4,3I2)"), i1, i2,
                             i4, 1.5f, 2.25, rtlib::logical1(true), "lit", fixed, pair,
                             std::span<const int32_t>(matrix[1], 1))
                    .ok());
  }
  rtlib::unit in(UNIT, file, {.status = "OLD"}, rtlib::disposition::remove);
  int8_t i1 = 0;
  int16_t i2 = 0;
  int32_t i4 = 0;
  float r4 = 0;
  double r8 = 0;
  std::complex<float> c8;
  std::complex<double> c16;
  rtlib::logical1 l1;
  rtlib::logical2 l2 = true;
  rtlib::logical4 l4;
  std::string s(3, '?');
  char sv[2];
  char lit[3];
  char fixed[4];
  int32_t matrix[2][3] = {};
  std::array<int16_t, 2> pair{};
  int32_t tail[2] = {};
  const rtlib::status list = rtlib::read(rtlib::iostat, in, i1, i2, i4, r4, r8, c8, c16, l1, l2, l4,
                                         s, sv, lit, fixed, matrix, pair, std::span(tail));
  EXPECT_TRUE(list.ok()) << list.code();
  EXPECT_EQ(i1, -5);
  EXPECT_EQ(i2, 300);
  EXPECT_EQ(i4, 70000);
  EXPECT_EQ(r4, 1.5f);
  EXPECT_EQ(r8, 2.25);
  EXPECT_EQ(c8, std::complex<float>(1.5f, -2));
  EXPECT_EQ(c16, std::complex<double>(3.25, 4));
  EXPECT_TRUE(l1 && !l2 && l4);
  EXPECT_EQ(s, "str");
  EXPECT_EQ(std::string(sv, 2) + std::string(lit, 3) + std::string(fixed, 4), "svlitabcd");
  EXPECT_EQ(matrix[0][0] * 100000 + matrix[0][1] * 10000 + matrix[0][2] * 1000 +
                matrix[1][0] * 100 + matrix[1][1] * 10 + matrix[1][2],
            123456);
  EXPECT_EQ(pair[0] * 10 + pair[1], 78);
  EXPECT_EQ(tail[0] * 10 + tail[1], 45);

  i4 = 0;
  const rtlib::status formatted =
      rtlib::read(rtlib::iostat, in, rtlib::format("(3I6,2F6.2,L2,A3,A4,3I2)"), i1, i2, i4, r4, r8,
                  l1, lit, fixed, pair, std::span(tail, 1));
  EXPECT_TRUE(formatted.ok()) << formatted.code();
  EXPECT_EQ(i1 + i2 + i4, 70295);
  EXPECT_EQ(r4 + r8, 3.75);
  EXPECT_TRUE(l1);
  EXPECT_EQ(std::string(lit, 3) + std::string(fixed, 4), "litabcd");
  EXPECT_EQ(pair[0] * 100 + pair[1] * 10 + tail[0], 784);

  EXPECT_TRUE(rtlib::read(rtlib::iostat, in, i4).end_of_file());
}

// The status form answers what would end the program: an error in a value, end of file,
// and a begin call that fails, whatever the unit; the statement after each one still runs.
TEST_F(TypedReal, StatusInsteadOfReport) {
  rtlib::unit in(UNIT, make_file("in.txt", "abc\n"), {.status = "OLD"});
  int32_t n = 0;
  const rtlib::status bad_value = rtlib::read(rtlib::iostat, in, n);
  EXPECT_TRUE(bad_value.is_error()) << bad_value.code();
  EXPECT_TRUE(rtlib::read(rtlib::iostat, in, n).end_of_file());

  for (const int32_t unit : {40000, -40000}) {
    const rtlib::status w = rtlib::write(rtlib::iostat, unit, 1);
    EXPECT_TRUE(w.is_error()) << unit << ": " << w.code();
    const rtlib::status r = rtlib::read(rtlib::iostat, unit, n);
    EXPECT_TRUE(r.is_error()) << unit << ": " << r.code();
  }
  EXPECT_TRUE(rtlib::write(rtlib::iostat, rtlib::default_output, "").ok());
}

// Units of static storage, destroyed after the library's exit routine has run.
std::array<std::optional<rtlib::unit>, 3> units_at_exit;

// A unit still open when the program ends is closed with its own disposition before the
// library's exit routine closes the rest with theirs; one already closed is left alone.
TEST_F(TypedReal, UnitsOpenAtExitKeepTheirDisposition) {
  const std::string removed = path("removed.txt");
  const std::string kept = path("kept.txt");
  const std::string closed = path("closed.txt");
  const std::string reused = path("reused.txt");
  EXPECT_EXIT(
      {
        units_at_exit[0].emplace(21, removed, rtlib::open_options{.status = "REPLACE"},
                                 rtlib::disposition::remove);
        units_at_exit[1].emplace(22, kept, rtlib::open_options{.status = "REPLACE"},
                                 rtlib::disposition::keep);
        rtlib::unit* early = &units_at_exit[2].emplace(
            23, closed, rtlib::open_options{.status = "REPLACE"}, rtlib::disposition::remove);
        early->close();
        rtlib::open(23, reused, {.status = "REPLACE"});
        rtlib::write(23, 1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents(removed), "<missing>");
  EXPECT_EQ(contents(kept), "");
  EXPECT_EQ(contents(closed), "<missing>");
  EXPECT_NE(contents(reused), "<missing>");
}

// An item expression that runs a statement of its own runs it before the statement it
// stands in begins: both records come out whole, the inner one first.
TEST_F(TypedReal, ItemExpressionWithAStatementOfItsOwn) {
  const std::string nested = path("nested.txt");
  const std::string plain = path("plain.txt");
  {
    rtlib::unit out(UNIT, nested, {.status = "REPLACE"});
    auto noted = [&](int32_t v) {
      rtlib::write(out, "inner", v);
      return v;
    };
    EXPECT_TRUE(rtlib::write(rtlib::iostat, out, "outer", noted(7), 2.5f).ok());
  }
  {
    rtlib::unit out(UNIT, plain, {.status = "REPLACE"});
    rtlib::write(out, "inner", 7);
    rtlib::write(out, "outer", 7, 2.5f);
  }
  EXPECT_EQ(contents(nested), contents(plain));
}

}  // namespace
