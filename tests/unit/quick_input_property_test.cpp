// The quick reader of formatted real input (the repeats of a real descriptor of a
// fixed-point shape read straight from the record buffer) against the general way: the
// same READ statements on the same file, run once with the quick reader and once without,
// give the same statuses and the same bits in every variable. The records hold mostly
// fields of the descriptor's shape, and besides them every kind of field that the quick
// reader must leave to the general way (no point, exponents, blanks inside or after,
// commas, letters, a record that ends inside a field); they land at every offset of the
// file buffer, so that fields cross its refills. The field conversion itself is compared
// with the general reader in input_conversion_property_test.cpp.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rtlib/edit/formatted_read.h"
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
constexpr int32_t CATCH_ALL = 7;  // error, end-of-file and end-of-record branches

// A field of a record: w columns, d digits after the point; d < 0 for blanks (an X).
struct FieldColumns {
  int32_t w;
  int32_t d;
};

// A format and the fields of one record of it.
struct Layout {
  std::string format;
  std::vector<FieldColumns> fields;
};

enum class Kind : uint8_t { Real4, Real8, Complex8, Int4 };

struct Statement {
  const Layout* layout;
  std::vector<Kind> items;
};

std::vector<FieldColumns> repeated(int32_t n, int32_t w, int32_t d) {
  return std::vector<FieldColumns>(static_cast<size_t>(n), FieldColumns{w, d});
}

// The formats: repeated F, D, E and G fields, some with positioning, a scale factor, BZ,
// groups or an integer descriptor between them (which the quick reader must not serve),
// and random (kX,nFw.d).
std::vector<Layout> make_layouts(std::mt19937_64& rng) {
  std::vector<Layout> layouts = {
      {"(6F10.3)", repeated(6, 10, 3)},
      {"(4D16.6)", repeated(4, 16, 6)},
      {"(8F3.1)", repeated(8, 3, 1)},
      {"(5F17.3)", repeated(5, 17, 3)},
      {"(2X,5E9.4)", {{2, -1}, {9, 4}, {9, 4}, {9, 4}, {9, 4}, {9, 4}}},
      {"(3F7.2,2F12.5)", {{7, 2}, {7, 2}, {7, 2}, {12, 5}, {12, 5}}},
      {"(1P,3F9.2)", repeated(3, 9, 2)},
      {"(BZ,4F6.2)", repeated(4, 6, 2)},
      {"(4G12.4)", repeated(4, 12, 4)},
      {"(2(F7.2,1X))", {{7, 2}, {1, -1}, {7, 2}, {1, -1}}},
      {"(F8.1,I6,3F10.4)", {{8, 1}, {6, 0}, {10, 4}, {10, 4}, {10, 4}}},
      {"(3F8.3,T1,3F8.3)", repeated(3, 8, 3)},
  };
  for (int32_t i = 0; i < 20; ++i) {
    const auto k = static_cast<int32_t>(rng() % 4);
    const auto n = static_cast<int32_t>(1 + rng() % 9);
    const auto w = static_cast<int32_t>(1 + rng() % 18);
    const auto d = static_cast<int32_t>(rng() % 10);
    Layout l;
    l.format = "(" + (k > 0 ? std::to_string(k) + "X," : std::string()) + std::to_string(n) + "F" +
               std::to_string(w) + "." + std::to_string(d) + ")";
    if (k > 0) l.fields.push_back({k, -1});
    for (int32_t j = 0; j < n; ++j) l.fields.push_back({w, d});
    layouts.push_back(l);
  }
  return layouts;
}

// The text of a field of these columns: mostly of the fixed-point shape, else one the quick reader
// leaves.
std::string make_field(std::mt19937_64& rng, const FieldColumns& columns) {
  const auto w = static_cast<size_t>(columns.w);
  if (columns.d < 0) return std::string(w, ' ');
  std::string digits;
  for (size_t k = 0; k < w; ++k) digits += static_cast<char>('0' + rng() % 10);
  const uint64_t r = rng();
  std::string field;
  const auto d = static_cast<size_t>(columns.d);
  if (r % 10 < 7 && d < w) {  // blanks, a sign, digits, the point d columns from the end
    const size_t room = w - d - 1;
    const size_t blanks = (r >> 8) % (room + 1);
    field.assign(blanks, ' ');
    if (blanks < room && ((r >> 12) & 1)) field += ((r >> 13) & 1) ? '-' : '+';
    field += digits.substr(0, room - field.size());
    field += '.';
    field += digits.substr(0, d);
  } else {
    const char* const variants[] = {"12345", "1.5",  "-1.5E+1", "1 2.5", ",",
                                    "1.5x",  "    ", "+.",      "\t1.5", "9999999999999999",
                                    "-0"};
    field = variants[(r >> 8) % std::size(variants)];
    if (field.size() < w && ((r >> 16) & 1)) field.insert(0, w - field.size(), ' ');
  }
  field.resize(w, ' ');
  return field;
}

// Statements of 1 to 24 items, most of them 4-byte reals.
std::vector<Statement> make_statements(std::mt19937_64& rng, const std::vector<Layout>& layouts) {
  std::vector<Statement> statements;
  for (int32_t n = 0; n < VALUES;) {
    Statement s{&layouts[rng() % layouts.size()], {}};
    const auto count = static_cast<int32_t>(1 + rng() % 24);
    for (int32_t i = 0; i < count; ++i, ++n) {
      const uint64_t r = rng() % 40;
      s.items.push_back(r < 34   ? Kind::Real4
                        : r < 37 ? Kind::Real8
                        : r < 39 ? Kind::Complex8
                                 : Kind::Int4);
    }
    statements.push_back(s);
  }
  return statements;
}

// The records each statement reads: its fields, as many records as its items need, now
// and then a record that ends early.
std::string make_input(std::mt19937_64& rng, const std::vector<Statement>& statements) {
  std::string bytes;
  for (const Statement& s : statements) {
    size_t values = 0;
    for (const Kind k : s.items) values += k == Kind::Complex8 ? 2 : 1;
    size_t per_record = 0;
    for (const FieldColumns& f : s.layout->fields) per_record += f.d >= 0 ? 1 : 0;
    const size_t records = (values + per_record - 1) / per_record;
    for (size_t i = 0; i < records; ++i) {
      std::string record;
      for (const FieldColumns& f : s.layout->fields) record += make_field(rng, f);
      if (rng() % 50 == 0) record.resize(rng() % (record.size() + 1));
      bytes += record + (rng() % 2 == 0 ? "\r\n" : "\n");
    }
  }
  return bytes;
}

class QuickInput : public ::testing::Test, protected test::TempFiles {
 protected:
  void SetUp() override {
    test::start_library();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { formatted_read_state.quick_input = true; }

  // Reads the file with the statements, the quick reader on or off; answers each
  // statement's status and the bits of its variables, one line a statement.
  static std::vector<std::string> read_file(bool quick, const std::string& name,
                                            const std::vector<Statement>& statements) {
    std::vector<std::string> lines;
    const int32_t opened =
        io_open(UNIT, name.data(), static_cast<int32_t>(name.size()), "OLD", 3, nullptr, 0, nullptr,
                0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 1);
    EXPECT_EQ(opened, 0);
    formatted_read_state.quick_input = quick;
    for (const Statement& s : statements) {
      std::vector<uint64_t> values(s.items.size() * 2, 0x7FF4'DEAD'BEEF'0000);  // unread: a NaN
      io_read_begin(UNIT, s.layout->format.data(), static_cast<int32_t>(s.layout->format.size()),
                    nullptr, 0, nullptr, CATCH_ALL);
      for (size_t i = 0; i < s.items.size(); ++i) {
        uint64_t* const v = &values[2 * i];
        switch (s.items[i]) {
          case Kind::Real4: io_in_r4_f(reinterpret_cast<float*>(v)); break;
          case Kind::Real8: io_in_r8_f(reinterpret_cast<double*>(v)); break;
          case Kind::Complex8: io_in_c8_f(reinterpret_cast<float*>(v)); break;
          case Kind::Int4: io_in_i4_f(reinterpret_cast<int32_t*>(v)); break;
        }
      }
      std::string line = std::to_string(io_read_end()) + ":";
      for (const uint64_t v : values) line += " " + std::to_string(v);
      lines.push_back(line);
    }
    formatted_read_state.quick_input = true;
    EXPECT_EQ(io_close(UNIT, nullptr, 0, 1), 0);
    return lines;
  }
};

TEST_F(QuickInput, FormattedRealsMatchTheGeneralWay) {
  std::mt19937_64 rng(20261213);
  const std::vector<Layout> layouts = make_layouts(rng);
  const std::vector<Statement> statements = make_statements(rng, layouts);
  const std::string name = make_file("in.txt", make_input(rng, statements));
  const std::vector<std::string> quick = read_file(true, name, statements);
  const std::vector<std::string> general = read_file(false, name, statements);
  ASSERT_EQ(quick.size(), general.size());
  int32_t failures = 0;
  for (size_t i = 0; i < quick.size() && failures < 5; ++i) {
    if (quick[i] != general[i]) {
      ADD_FAILURE() << "statement " << i << " " << statements[i].layout->format << ":\nquick   "
                    << quick[i] << "\ngeneral " << general[i];
      ++failures;
    }
  }
}

}  // namespace
}  // namespace rtlib
