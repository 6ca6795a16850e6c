// Formatted READ of a file record that the unit's buffer holds only in part: positioning
// (T, TL, TR, X), Q and the record end give the same values wherever the record starts in
// the file, with the default buffer and with OPEN's smallest one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rtlib/edit/format_walker.h"
#include "rtlib/io/records.h"
#include "rtlib/rtlib.h"
#include "test_support.h"

namespace rtlib {
namespace {

constexpr int32_t UNIT = 20;
constexpr int32_t CATCH_ALL = 7;  // error, end-of-file and end-of-record branches

// The record under test: column i holds ALPHABET[i % 62].
const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string record_of(int32_t length) {
  std::string r;
  for (int32_t i = 0; i < length; ++i) r += ALPHABET[static_cast<size_t>(i) % ALPHABET.size()];
  return r;
}

// An item of the READ under test: a character variable of `length` (0: an integer).
struct Item {
  int32_t length;
};

struct Row {
  const char* format;
  std::vector<Item> items;
  int32_t record_length;
  std::string expected;  // the values, "|" after each; empty: only compared with offset 0
};

class FormattedReadRefill : public ::testing::Test, protected test::TempFiles {
 protected:
  void SetUp() override { test::start_library(); }
  void TearDown() override {
    format_walk_state.reset();
    record_state.reset();
  }

  // A file with `offset` bytes of records before the record under test (one record of
  // x's, or none for offset 0), then lines L0000 to L0009.
  std::string make_input(int32_t offset, int32_t record_length) {
    std::string bytes;
    if (offset > 0) bytes = std::string(static_cast<size_t>(offset - 1), 'x') + "\n";
    bytes += record_of(record_length) + "\n";
    for (int i = 0; i < 10; ++i) bytes += "L000" + std::to_string(i) + "\n";
    return make_file("in.txt", bytes);
  }

  static int32_t read(const char* format, const std::vector<Item>& items, std::string& out) {
    int32_t status = io_read_begin(UNIT, format, static_cast<int32_t>(std::strlen(format)), nullptr,
                                   0, nullptr, CATCH_ALL);
    for (const Item& item : items) {
      if (item.length > 0) {
        std::string text(static_cast<size_t>(item.length), '?');
        const int32_t s = io_in_char_f(text.data(), item.length);
        if (status == 0) status = s;
        out += text + "|";
      } else {
        int32_t v = -1;
        const int32_t s = io_in_i4_f(&v);
        if (status == 0) status = s;
        out += std::to_string(v) + "|";
      }
    }
    const int32_t end = io_read_end();
    return status != 0 ? status : end;
  }

  // Runs the READ of the row on the record placed at `offset`, then a READ of the next
  // record; answers what both read and their statuses.
  std::string run(const Row& row, int32_t offset, const int32_t* buffer_size) {
    const std::string name = make_input(offset, row.record_length);
    const char* old = "OLD";
    if (io_open(UNIT, name.data(), static_cast<int32_t>(name.size()), old, 3, nullptr, 0, nullptr,
                0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, buffer_size,
                nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1) != 0) {
      return "<open failed>";
    }
    std::string out;
    std::string skipped;
    if (offset > 0 && read("(A1)", {}, skipped) != 0) out = "<skip failed>";
    const int32_t status = read(row.format, row.items, out);
    out += " status " + std::to_string(status) + ", next ";
    const int32_t next = read("(A5)", {{5}}, out);
    out += " status " + std::to_string(next);
    io_close(UNIT, nullptr, 0, 1);
    return out;
  }
};

const Row ROWS[] = {
    {"(TL1,T40,A2)", {{2}}, 60, "no|"},
    {"(A30,TL29,A3)", {{30}, {3}}, 60, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd|BCD|"},
    {"(Q)", {{0}}, 60, "60|"},
    {"(T50,A3,T2,A2)", {{3}, {2}}, 60, "xyz|BC|"},
    {"(10X,A2,TR5,A1)", {{2}, {1}}, 60, "KL|R|"},
    {"(A5,Q,TL5,Q,A1)", {{5}, {0}, {0}, {1}}, 60, "ABCDE|55|60|A|"},
    {"(T58,A2,TL60,A1)", {{2}, {1}}, 60, "56|A|"},
    {"(T55,I3,TL10,Q)", {{0}, {0}}, 60, "234|13|"},
    {"(A50,T3,A2)", {{50}, {2}}, 60, ""},
    {"(T1200,A3,T2,A3,Q,TR1400,A2)", {{3}, {3}, {0}, {2}}, 1500, ""},
    {"(Q,T1490,A3,TL1480,A3)", {{0}, {3}, {3}}, 1500, "1500|"},
};

TEST_F(FormattedReadRefill, SameValuesWhereverTheRecordStarts) {
  const int32_t small = 512;
  const struct {
    const int32_t* buffer_size;
    int32_t capacity;
  } buffers[] = {{nullptr, 1024}, {&small, small}};
  for (const auto& buffer : buffers) {
    for (const Row& row : ROWS) {
      const std::string at_start = run(row, 0, buffer.buffer_size);
      if (!row.expected.empty()) {
        EXPECT_EQ(at_start.substr(0, row.expected.size()), row.expected) << row.format;
      }
      EXPECT_NE(at_start.find("status 0, next L0000| status 0"), std::string::npos)
          << row.format << ": " << at_start;
      // Every start from just before the record fits the buffer's rest to just after a
      // refill, and the starts where the record crosses two refills.
      std::vector<int32_t> offsets;
      const int32_t from =
          buffer.capacity - (row.record_length < buffer.capacity ? row.record_length + 2 : 4);
      for (int32_t o = from; o <= buffer.capacity + 2; ++o) offsets.push_back(o);
      for (int32_t o = 2 * buffer.capacity - 3; o <= 2 * buffer.capacity + 1; ++o) {
        offsets.push_back(o);
      }
      for (const int32_t offset : offsets) {
        if (offset < 1) continue;
        EXPECT_EQ(run(row, offset, buffer.buffer_size), at_start)
            << row.format << " at offset " << offset << " with a buffer of " << buffer.capacity;
      }
    }
  }
}

}  // namespace
}  // namespace rtlib
