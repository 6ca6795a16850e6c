// The quick output fields, written in place in the record (runs of 4-byte reals and
// integers passed by value in list-directed output, repeated F fields of 4-byte reals in
// formatted output), against the general way: the same statements, written once with
// quick output and once without, give the same file bytes and the same statuses. The
// values are random bit patterns and the edge values of the quick fields (halves and
// nines at the last digit shown, powers of ten, the ends of each range); the fields land
// at every offset of the 1024-byte file buffer and of the console buffer, and runs are
// broken by items of other kinds, by records that fill and by record lengths that
// overflow. The quick editors themselves are compared with the general editor in
// output_editing_property_test.cpp.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "memory_unit.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/handles.h"
#include "rtlib/io/records.h"
#include "rtlib/rtlib.h"
#include "test_support.h"

namespace rtlib {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t VALUES = 150000;
#else
constexpr int32_t VALUES = 1000000;
#endif

constexpr int32_t UNIT = 10;

// One item of a WRITE: a 4-byte real, a 4-byte integer, or an item of another kind that
// ends a quick run.
struct Item {
  enum Kind : uint8_t { Real4, Int4, Real8, Text, Int2, Complex8 } kind;
  float real = 0;
  int32_t integer = 0;
};

struct Statement {
  std::string format;  // empty: list-directed
  std::vector<Item> items;
};

int32_t put_item(const Item& item, bool formatted) {
  switch (item.kind) {
    case Item::Real4: return formatted ? io_out_r4_f(item.real) : io_out_r4(item.real);
    case Item::Int4: return formatted ? io_out_i4_f(item.integer) : io_out_i4(item.integer);
    case Item::Real8: return io_out_r8(item.real);
    case Item::Text: return io_out_chars("ab'c", 4);
    case Item::Int2: return io_out_i2(static_cast<int16_t>(item.integer));
    case Item::Complex8: return io_out_c8(item.real, -item.real);
  }
  return 0;
}

// The edge values of the quick fields: powers of ten and their neighbours, nines and
// halves at the seventh digit and at the second decimal, the ends of the F form of
// list-directed output and of the seven digits of F, zeros, infinities and NaN.
std::vector<float> edge_values() {
  std::vector<float> v = {0.0f,
                          -0.0f,
                          1.0f,
                          std::nextafter(1.0f, 0.0f),
                          9999999.0f,
                          std::nextafter(1e7f, 0.0f),
                          1e7f,
                          9.9999995f,
                          99999.995f,
                          2097152.5f,
                          8388607.5f,
                          1234567.5f,
                          0.005f,
                          0.995f,
                          9.995f,
                          999.995f,
                          99999.995f,
                          1.125f,
                          2.5f,
                          FLT_MAX,
                          FLT_MIN,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  for (int32_t k = -3; k <= 8; ++k) {
    const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
    v.insert(v.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, FLT_MAX)});
    const float nines = std::strtof(("9.999999e" + std::to_string(k)).c_str(), nullptr);
    v.insert(v.end(), {nines, std::nextafter(nines, FLT_MAX)});
  }
  return v;
}

// A random value, mostly where the quick fields serve and where their rounding could part
// from the general editor's.
float random_real(std::mt19937_64& rng, const std::vector<float>& edges) {
  const uint64_t r = rng();
  float f;
  switch (r % 6) {
    case 0: f = std::bit_cast<float>(static_cast<uint32_t>(r >> 16)); break;  // any pattern
    case 1:                                                                   // 1 up to 2^24
      f = std::bit_cast<float>(static_cast<uint32_t>((r >> 8) & 0x7FFFFF) |
                               static_cast<uint32_t>((127u + (r >> 40) % 24) << 23));
      break;
    case 2: {  // a half at the seventh digit of a value with x integer digits
      const int32_t x = 1 + static_cast<int32_t>((r >> 8) % 7);
      f = static_cast<float>((static_cast<double>((r >> 16) % 9000000 + 1000000) + 0.5) /
                             std::pow(10.0, 7 - x));
      break;
    }
    case 3: {  // a whole number and a binary fraction: halves at the decimals shown
      const int32_t m = 1 + static_cast<int32_t>((r >> 8) % 8);
      f = static_cast<float>(static_cast<double>((r >> 16) % 1000000) +
                             static_cast<double>((r >> 40) % (1u << m)) / (1u << m));
      break;
    }
    case 4: f = static_cast<float>(static_cast<double>((r >> 8) % 100000) / 100.0); break;
    default: f = edges[(r >> 8) % edges.size()]; break;
  }
  return (r >> 63) != 0 ? -f : f;
}

int32_t random_integer(std::mt19937_64& rng) {
  const uint64_t r = rng();
  switch (r % 4) {
    case 0: return static_cast<int32_t>(r >> 32);
    case 1: {
      const int32_t edges[] = {0,     1,      -1,        9,         10,        -10,
                               99999, 100000, INT32_MAX, INT32_MIN, 999999999, -1000000000};
      return edges[(r >> 8) % std::size(edges)];
    }
    default: return static_cast<int32_t>(r >> 32) >> ((r >> 8) % 31);
  }
}

class QuickOutput : public ::testing::Test, protected test::TempFiles {
 protected:
  void SetUp() override {
    test::start_library();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { record_state.quick_output = true; }

  // Writes the statements to a new file on unit 10 (RECL= recl when not 0), with quick
  // output on or off; answers the file's bytes after the statuses, one per statement.
  std::string write_file(bool quick, const std::vector<Statement>& statements, int32_t recl) {
    const std::string p = path(quick ? "quick.out" : "general.out");
    std::string result;
    const int32_t opened =
        io_open(UNIT, p.data(), static_cast<int32_t>(p.size()), "REPLACE", 7, nullptr, 0, nullptr,
                0, recl != 0 ? &recl : nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
    EXPECT_EQ(opened, 0);
    record_state.quick_output = quick;
    for (const Statement& s : statements) {
      const bool formatted = !s.format.empty();
      io_write_begin(UNIT, formatted ? s.format.data() : nullptr,
                     static_cast<int32_t>(s.format.size()), nullptr, 0, 1);
      for (const Item& item : s.items) put_item(item, formatted);
      result += std::to_string(io_write_end()) + ' ';
    }
    record_state.quick_output = true;
    EXPECT_EQ(io_close(UNIT, nullptr, 0, 1), 0);
    return result + '\n' + contents(p);
  }

  // Compares the two ways statement by statement in batches; reports the first batch
  // that differs.
  void compare(const std::vector<Statement>& statements, int32_t recl) {
    constexpr size_t BATCH = 2000;
    for (size_t from = 0; from < statements.size(); from += BATCH) {
      const std::vector<Statement> batch(
          statements.begin() + static_cast<std::ptrdiff_t>(from),
          statements.begin() +
              static_cast<std::ptrdiff_t>(std::min(from + BATCH, statements.size())));
      const std::string quick = write_file(true, batch, recl);
      const std::string general = write_file(false, batch, recl);
      if (quick != general) {
        size_t at = 0;
        while (at < quick.size() && at < general.size() && quick[at] == general[at]) ++at;
        const size_t start = at > 60 ? at - 60 : 0;
        FAIL() << "statements " << from << " on, RECL " << recl << ", first difference at byte "
               << at << ":\nquick   \"" << quick.substr(start, 120) << "\"\ngeneral \""
               << general.substr(start, 120) << "\"";
      }
    }
  }
};

// List-directed statements of 1 to 14 items, most of them 4-byte reals and integers by
// value, some of another kind that ends a run, so that runs start and stop at every place
// in a record and fields move to new records.
std::vector<Statement> list_statements(int32_t values, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const std::vector<float> edges = edge_values();
  std::vector<Statement> statements;
  for (int32_t n = 0; n < values;) {
    Statement s;
    const int32_t count = 1 + static_cast<int32_t>(rng() % 14);
    for (int32_t i = 0; i < count; ++i, ++n) {
      const uint64_t r = rng() % 20;
      Item item{Item::Real4};
      if (r < 12) {
        item.real = random_real(rng, edges);
      } else if (r < 17) {
        item.kind = Item::Int4;
        item.integer = random_integer(rng);
      } else {
        item.kind = r == 17 ? Item::Real8 : (r == 18 ? Item::Text : Item::Int2);
        item.real = random_real(rng, edges);
        item.integer = random_integer(rng);
      }
      s.items.push_back(item);
    }
    statements.push_back(s);
  }
  return statements;
}

TEST_F(QuickOutput, ListDirectedRecordsMatchTheGeneralWay) {
  compare(list_statements(VALUES, 20261213), 0);
}

// Records of a unit with a record length: a number that passes it is an error both ways.
TEST_F(QuickOutput, ListDirectedRecordsWithARecordLength) {
  compare(list_statements(VALUES / 20, 77), 48);
}

// Formatted statements whose formats repeat F descriptors (with and without SP, a scale
// factor, a field too narrow for some values, other descriptors between them, blanks in
// front that shift the fields against the buffer's end) over items that are mostly 4-byte
// reals by value.
std::vector<Statement> formatted_statements(int32_t values, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const std::vector<float> edges = edge_values();
  const char* fixed_formats[] = {"(' ',6F6.2)", "(3F12.7)",         "(SP,4F9.3)",
                                 "(2X,5F5.0)",  "(F8.1,I6,3F10.4)", "(1P,3F9.2)",
                                 "(8F3.1)",     "(2(F7.2,1X))",     "(40F30.2)"};
  std::vector<Statement> statements;
  for (int32_t n = 0; n < values;) {
    Statement s;
    if (rng() % 2 == 0) {
      s.format = fixed_formats[rng() % std::size(fixed_formats)];
    } else {  // (kX,nFw.d) with w from 1 to 16, d from 0 to 9, k from 0 to 20
      const int32_t d = static_cast<int32_t>(rng() % 10);
      const int32_t k = static_cast<int32_t>(rng() % 21);
      s.format = "(" + (k > 0 ? std::to_string(k) + "X," : std::string()) +
                 std::to_string(1 + rng() % 20) + "F" + std::to_string(1 + rng() % 16) + "." +
                 std::to_string(d) + ")";
    }
    const int32_t count = 1 + static_cast<int32_t>(rng() % 24);
    for (int32_t i = 0; i < count; ++i, ++n) {
      const uint64_t r = rng() % 16;
      Item item{r < 14 ? Item::Real4 : (r == 14 ? Item::Real8 : Item::Complex8)};
      item.real = random_real(rng, edges);
      s.items.push_back(item);
    }
    statements.push_back(s);
  }
  return statements;
}

TEST_F(QuickOutput, FormattedRecordsMatchTheGeneralWay) {
  compare(formatted_statements(VALUES, 20261214), 0);
}

TEST_F(QuickOutput, FormattedRecordsWithARecordLength) {
  compare(formatted_statements(VALUES / 20, 78), 40);
}

// Console records: each is written as it ends, and one longer than the console buffer goes
// out in pieces as the buffer fills. The statements of both kinds, written once with quick
// output and once without, give the same pieces (each write, in order) and statuses.
std::string console_writes(bool quick, const std::vector<Statement>& statements) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_DGRAM, 0, fds) != 0) return "<no socket>";
  test::MemoryUnit memory;
  Unit* console = memory.unit();
  console->kind = KIND_TERMINAL;
  console->xflags = X_COLUMN_ONE;
  console->record_capacity = CONSOLE_BUFFER_SIZE;
  console->handle = handle_enter(fds[0]);
  console->flags = 0;
  std::string writes;
  record_state.quick_output = quick;
  for (const Statement& s : statements) {
    const bool formatted = !s.format.empty();
    io_write_begin(test::MemoryUnit::NUMBER, formatted ? s.format.data() : nullptr,
                   static_cast<int32_t>(s.format.size()), nullptr, 0, 1);
    for (const Item& item : s.items) put_item(item, formatted);
    writes += "<" + std::to_string(io_write_end()) + ">";
    char buffer[512];
    ssize_t n;
    while ((n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      writes.append(buffer, static_cast<size_t>(n)) += '|';
    }
  }
  record_state.quick_output = true;
  file_close(console->handle);
  close(fds[1]);
  console->handle = -1;
  return writes;
}

TEST_F(QuickOutput, ConsoleRecordsMatchTheGeneralWay) {
  ASSERT_TRUE(handles_init());
  const std::vector<Statement> list = list_statements(VALUES / 50, 91);
  const std::vector<Statement> formatted = formatted_statements(VALUES / 50, 92);
  std::vector<Statement> statements;  // the two kinds mixed
  for (size_t i = 0; i < std::max(list.size(), formatted.size()); ++i) {
    if (i < list.size()) statements.push_back(list[i]);
    if (i < formatted.size()) statements.push_back(formatted[i]);
  }
  const std::string quick = console_writes(true, statements);
  const std::string general = console_writes(false, statements);
  handles_init();
  size_t at = 0;
  while (at < quick.size() && at < general.size() && quick[at] == general[at]) ++at;
  EXPECT_EQ(quick.size(), general.size());
  EXPECT_EQ(at, general.size()) << "first difference at byte " << at << ":\nquick   \""
                                << quick.substr(at > 60 ? at - 60 : 0, 120) << "\"\ngeneral \""
                                << general.substr(at > 60 ? at - 60 : 0, 120) << "\"";
}

}  // namespace
}  // namespace rtlib
