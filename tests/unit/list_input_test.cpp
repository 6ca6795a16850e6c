// List-directed READ of real items: a value that the record buffer holds whole is
// converted straight from it, any other through the collected text. Either way an item
// gets exactly what the conversion of its text gives, and the separators act alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "memory_unit.h"
#include "rtlib/edit/input_conversion.h"
#include "rtlib/io/records.h"
#include "rtlib/rtlib.h"
#include "test_support.h"

namespace rtlib {
namespace {

using test::MemoryUnit;

// A random real text: sign, digits with or without a point (leading zeros, and now and
// then more digits than a double holds exactly), an exponent in any of its forms.
std::string random_real(std::mt19937& rng) {
  static const char* const SIGNS[] = {"", "+", "-"};
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + pick(10));
    return d;
  };
  std::string t = SIGNS[pick(3)];
  const bool long_mantissa = pick(10) == 0;
  const std::string whole = digits(long_mantissa ? 12 : pick(8));
  const std::string fraction =
      pick(3) != 0 ? std::string(".").append(digits(long_mantissa ? 12 : pick(8))) : "";
  t += whole + fraction;
  if (whole.empty() && fraction.size() < 2) t += "7";  // at least one digit
  switch (pick(4)) {
    case 0: break;
    case 1: t += std::string(1, "EeDd"[pick(4)]) + SIGNS[pick(3)]; break;
    case 2: t += std::string(1, "+-"[pick(2)]); break;
    default: t += std::string(1, "Ee"[pick(2)]) + "-"; break;
  }
  // Exponents up to 25 keep every value within the range of a 4-byte real.
  if (t.back() < '0' || t.back() > '9') {
    if (pick(4) == 0) t += '0';
    t += std::to_string(pick(26));
  }
  return t;
}

TEST(ListInputProperty, RealItemsGetWhatTheirTextConvertsTo) {
  test::start_library();
  auto memory = std::make_unique<MemoryUnit>();
  std::mt19937 rng(20240613);
  const char* const separators[] = {" ", "   ", ",", " , ", "\t", "\r\n", "\n", "\r\n\r\n  "};
  int mismatches = 0;
  for (int round = 0; round < 4000 && mismatches < 5; ++round) {
    std::vector<std::string> texts(1 + rng() % 6);
    std::string input = std::string(rng() % 3, ' ');
    for (size_t i = 0; i < texts.size(); ++i) {
      texts[i] = random_real(rng);
      input += texts[i] + (i + 1 < texts.size() ? separators[rng() % 8] : "\r\n");
    }
    input += "9 9\r\n";  // the next record: must stay unread
    memory->set_input(input);
    float singles[6] = {};
    double doubles[6] = {};
    io_read_begin(MemoryUnit::NUMBER, nullptr, 0, nullptr, 0, nullptr, 4);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i % 2 == 0) {
        io_in_r4(&singles[i]);
      } else {
        io_in_r8(&doubles[i]);
      }
    }
    const int32_t status = io_read_end();
    for (size_t i = 0; i < texts.size(); ++i) {
      const double expected = scan_decimal_text(texts[i].c_str(), 0, 0).value;
      const float expected_single = static_cast<float>(expected);
      const bool same = i % 2 == 0 ? std::memcmp(&singles[i], &expected_single, sizeof(float)) == 0
                                   : std::memcmp(&doubles[i], &expected, sizeof(double)) == 0;
      if (status != 0 || !same) {
        ++mismatches;
        ADD_FAILURE() << "input \"" << test::shown(input) << "\" item " << i << " text " << texts[i]
                      << " status " << status << " got " << (i % 2 == 0 ? singles[i] : doubles[i])
                      << " expected " << expected;
      }
    }
    EXPECT_EQ(memory->unit()->pos, static_cast<int32_t>(input.size()) - 5) << test::shown(input);
  }
}

// A million values in records of a file, most in the form that is read sixteen bytes at a
// time (a sign, up to eight digits on each side of a point, perhaps a short exponent), the
// others just outside it (nine digits, longer exponents, no room left in the buffer for the
// window, too near its start), the edge values among them: each item gets the bits its text
// converts to, read straight from the record or collected by the character loop.
TEST(ListInputProperty, ValuesReadSixteenBytesAtATimeGetWhatTheirTextConvertsTo) {
  test::start_library();
  auto memory = std::make_unique<MemoryUnit>();
  std::mt19937_64 rng(1213);
  const char* const edges[] = {
      "0.5",
      "-0",
      "+.5",
      "1.",
      ".1",
      "0.00000001",
      "12345678",
      "123456789",
      "99999999",
      "9999999.9999999",
      "99999999.99999999",
      "16777217",
      "16777219",
      "8388608.5",
      "0.1",
      "-7.0000005",
      "4.5",
      "3.4028235E+38",
      "1.17549435E-38",
      "+0.0",
      "-0.000000",
      "1.2345678E7",
      "-9999999.999999",
      "12345678.1234567",
      "-1234567.12345678",
      "1.000000E+07",
      "3.700000E-01",
      "0.000000E+00",
      "-5.55E-005",
      "1E5",
      "1+5",
      "1.5d-3",
      "2.5E0001",
      "99999999.9999999E-22",
  };
  const char* const separators[] = {" ", "  ", ",", " , ", "\t", "\r\n", "\r\n ", "   \r\n"};
  constexpr int32_t PER_STATEMENT = 2000;
  // A million values read from the record, and a million more each with the repeat count
  // 1, which the character loop reads: the collected text is converted the same way.
  const int32_t total = 2'000'000;
  int32_t mismatches = 0;
  std::vector<std::string> texts(PER_STATEMENT);
  // Even items are 4-byte reals where the value is within their range, the others 8-byte
  // reals.
  std::vector<double> values(PER_STATEMENT);
  std::vector<float> singles(PER_STATEMENT);
  std::vector<double> expected(PER_STATEMENT);
  std::vector<bool> single(PER_STATEMENT);
  for (int32_t done = 0; done < total && mismatches < 5; done += PER_STATEMENT) {
    const bool repeated = done / PER_STATEMENT % 2 == 1;
    std::string input;
    for (int32_t i = 0; i < PER_STATEMENT; ++i) {
      const uint64_t r = rng();
      std::string& t = texts[static_cast<size_t>(i)];
      if (r % 50 == 0) {
        t = edges[(r >> 8) % std::size(edges)];
      } else if (r % 7 == 0) {
        std::mt19937 inner(static_cast<uint32_t>(r >> 16));
        t = random_real(inner);
      } else {
        t = (r >> 8) % 3 == 0 ? "-" : ((r >> 8) % 3 == 1 ? "+" : "");
        uint64_t digits = rng();
        for (uint64_t k = (r >> 12) % 10; k > 0; --k, digits /= 10)
          t += static_cast<char>('0' + digits % 10);
        if ((r >> 16) % 4 != 0) t += '.';
        for (uint64_t k = (r >> 20) % 10; k > 0; --k, digits /= 10)
          t += static_cast<char>('0' + digits % 10);
        if (t.find_first_of("0123456789") == std::string::npos) t += '7';
        // A short exponent now and then: a letter, a sign or both, one to three digits.
        if (const uint64_t e = rng(); e % 4 == 0) {
          static const char* const LEADS[] = {"E", "e", "D", "d", "E+", "E-", "d-", "+", "-"};
          t += LEADS[(e >> 8) % std::size(LEADS)];
          const uint64_t written = (e >> 16) % 200;
          t += ((e >> 32) % 3 == 0 ? std::string(written < 10 ? "00" : "0") : std::string()) +
               std::to_string(written);
        }
      }
      input += repeated ? "1*" + t : t;
      if (i + 1 < PER_STATEMENT) input += separators[(r >> 32) % std::size(separators)];
    }
    input += "\r\n9 9\r\n";  // the next record: must stay unread
    memory->set_input(input);
    io_read_begin(MemoryUnit::NUMBER, nullptr, 0, nullptr, 0, nullptr, 4);
    for (size_t i = 0; i < values.size(); ++i) {
      expected[i] = scan_decimal_text(texts[i].c_str(), 0, 0).value;
      const double magnitude = std::fabs(expected[i]);
      single[i] = i % 2 == 0 && (magnitude == 0 || (magnitude > 1e-37 && magnitude < 3e38));
      if (single[i]) {
        io_in_r4(&singles[i]);
      } else {
        io_in_r8(&values[i]);
      }
    }
    const int32_t status = io_read_end();
    ASSERT_EQ(status, 0) << test::shown(input.substr(0, 200));
    for (size_t i = 0; i < values.size() && mismatches < 5; ++i) {
      const auto expected_single = static_cast<float>(expected[i]);
      const bool same = single[i] ? std::memcmp(&singles[i], &expected_single, sizeof(float)) == 0
                                  : std::memcmp(&values[i], &expected[i], sizeof(double)) == 0;
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "value " << i << " text " << texts[i] << " got "
                      << (single[i] ? singles[i] : values[i]) << " expected " << expected[i];
      }
    }
    EXPECT_EQ(memory->unit()->pos, static_cast<int32_t>(input.size()) - 5);
  }
}

// 4-byte reals at and next to the values halfway between two 4-byte reals, where a double
// near the quotient of the digits and the power of ten can round the other way: in every
// binade whose halves have at most eight decimals and eight whole digits (2^16 to 2^26),
// written plain and with an exponent, each item gets the 4-byte real of its text.
TEST(ListInputProperty, SinglesNearHalfwayGetWhatTheirTextConvertsTo) {
  test::start_library();
  auto memory = std::make_unique<MemoryUnit>();
  std::mt19937_64 rng(2612);
  constexpr int64_t SCALE = 100'000'000;  // eight decimals
  std::vector<std::string> texts;
  for (int32_t binade = 16; binade <= 26; ++binade) {
    // A half in this binade is an odd multiple of 2^(binade - 24); in units of 10^-8 that
    // is a whole number.
    const int64_t half_step = SCALE >> (24 - std::min(binade, 24)) << std::max(binade - 24, 0);
    for (int32_t k = 0; k < 3000; ++k) {
      const int64_t odd = static_cast<int64_t>(rng() % (uint64_t{1} << 24)) | 1;
      const int64_t half = (int64_t{1} << binade) * SCALE + odd * half_step;
      for (int64_t near = half - 2; near <= half + 2; ++near) {
        std::string t =
            std::to_string(near / SCALE) + "." + std::to_string(SCALE + near % SCALE).substr(1);
        while (t.back() == '0' && t[t.size() - 2] != '.') t.pop_back();  // within the window
        texts.push_back(k % 3 == 0 ? t + "E0" : (k % 3 == 1 ? "-" + t : t));
      }
    }
  }
  // A statement reads a record of a thousand values, as much as the memory unit holds.
  constexpr size_t PER_STATEMENT = 1000;
  std::vector<float> singles(texts.size());
  for (size_t first = 0; first < texts.size(); first += PER_STATEMENT) {
    const size_t end = std::min(first + PER_STATEMENT, texts.size());
    std::string input;
    for (size_t i = first; i < end; ++i) input += texts[i] + " ";
    input += "\r\n";
    memory->set_input(input);
    io_read_begin(MemoryUnit::NUMBER, nullptr, 0, nullptr, 0, nullptr, 4);
    for (size_t i = first; i < end; ++i) io_in_r4(&singles[i]);
    ASSERT_EQ(io_read_end(), 0);
  }
  int32_t mismatches = 0;
  for (size_t i = 0; i < texts.size() && mismatches < 5; ++i) {
    const auto expected = static_cast<float>(scan_decimal_text(texts[i].c_str(), 0, 0).value);
    if (std::memcmp(&singles[i], &expected, sizeof expected) != 0) {
      ++mismatches;
      ADD_FAILURE() << "text " << texts[i] << " got " << singles[i] << " expected " << expected;
    }
  }
}

// Values read from a file unit whose buffer holds a part of the file at a time: a value
// near the end of the buffer, in a line that the next chunk goes on with, is kept whole by
// the refill. With the default buffer and a small one, on a million values in long lines
// (most chunks end inside one) and short ones, each item gets the bits its text converts
// to, and the record after them is read next.
class ListInputFromFile : public ::testing::Test, protected test::TempFiles {
 protected:
  static constexpr int32_t UNIT = 20;
  void SetUp() override { test::start_library(); }
  void TearDown() override { record_state.reset(); }

  static bool open(const std::string& name, const int32_t* buffer_size) {
    return io_open(UNIT, name.data(), static_cast<int32_t>(name.size()), "OLD", 3, nullptr, 0,
                   nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                   buffer_size, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1) == 0;
  }
};

TEST_F(ListInputFromFile, ValuesAcrossRefillsGetWhatTheirTextConvertsTo) {
  std::mt19937_64 rng(4096);
  const int32_t count = 1'000'000;
  std::vector<std::string> texts(static_cast<size_t>(count));
  std::string input;
  for (std::string& t : texts) {
    const uint64_t r = rng();
    if (r % 9 == 0) {
      std::mt19937 inner(static_cast<uint32_t>(r >> 16));
      t = random_real(inner);
    } else {
      t = (r >> 8) % 3 == 0 ? "-" : "";
      t += std::to_string((r >> 12) % 100000000) + "." + std::to_string((r >> 40) % 1000000);
    }
    input += t;
    // Lines of about 16 values, or of about 600 (longer than the buffers).
    const bool long_lines = (r >> 62) != 0;
    input +=
        (r >> 20) % (long_lines ? 600 : 16) == 0 ? "\r\n" : std::string(1 + (r >> 24) % 9, ' ');
  }
  input += "\r\n9 8\r\n";
  const std::string name = make_file("values.txt", input);
  const int32_t small = 256;
  for (const int32_t* buffer_size : {static_cast<const int32_t*>(nullptr), &small}) {
    ASSERT_TRUE(open(name, buffer_size));
    std::vector<double> values(static_cast<size_t>(count));
    io_read_begin(UNIT, nullptr, 0, nullptr, 0, nullptr, 4);
    for (double& v : values) io_in_r8(&v);
    ASSERT_EQ(io_read_end(), 0);
    int32_t mismatches = 0;
    for (size_t i = 0; i < values.size() && mismatches < 5; ++i) {
      const double expected = scan_decimal_text(texts[i].c_str(), 0, 0).value;
      if (std::memcmp(&values[i], &expected, sizeof expected) != 0) {
        ++mismatches;
        ADD_FAILURE() << "value " << i << " text " << texts[i] << " got " << values[i]
                      << " expected " << expected;
      }
    }
    int32_t next[2] = {};
    io_read_begin(UNIT, nullptr, 0, nullptr, 0, nullptr, 4);
    io_in_i4(&next[0]);
    io_in_i4(&next[1]);
    EXPECT_EQ(io_read_end(), 0);
    EXPECT_EQ(next[0] * 10 + next[1], 98);
    io_close(UNIT, nullptr, 0, 1);
  }
}

// A last line without a line end whose values reach the end of the first buffer, or just
// beyond it: every value is read, and the next READ meets the end of the file.
TEST_F(ListInputFromFile, LastLineWithoutLineEndAcrossTheRefill) {
  for (int32_t length = 1000; length <= 1060; ++length) {
    std::string input;
    std::vector<double> expected;
    for (int32_t k = 0; static_cast<int32_t>(input.size()) < length - 20; ++k) {
      const std::string t = std::to_string(k * 37 % 1000) + ".25";
      input += t + (k % 3 == 0 ? "  " : " ");
      expected.push_back(k * 37 % 1000 + 0.25);
    }
    input += std::string(static_cast<size_t>(length) - 9 - input.size(), ' ') + "-1234.125";
    expected.push_back(-1234.125);
    const std::string name = make_file("last.txt", input);
    ASSERT_TRUE(open(name, nullptr));
    std::vector<double> values(expected.size());
    io_read_begin(UNIT, nullptr, 0, nullptr, 0, nullptr, 4);
    for (double& v : values) io_in_r8(&v);
    EXPECT_EQ(io_read_end(), 0) << length;
    EXPECT_EQ(values, expected) << length;
    double more = 0;
    io_read_begin(UNIT, nullptr, 0, nullptr, 0, nullptr, 4);
    io_in_r8(&more);
    EXPECT_EQ(io_read_end(), -1) << length;
    io_close(UNIT, nullptr, 0, 1);
  }
}

}  // namespace
}  // namespace rtlib
