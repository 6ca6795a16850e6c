// The typed layer against a recorder of the C entries: the entry each item type calls
// (the table of docs/typed.md), the begin and end calls around the items, the flags of
// the status forms, OPEN's 31 arguments and CLOSE, the reductions, and a typed statement
// beside the same statement written with the C calls by hand.
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "recording_entries.h"
#include "rtlib/rtlib.hpp"

namespace {

using Calls = std::vector<std::string>;

template <typename F>
Calls calls_of(F statement) {
  recorded_calls.clear();
  statement();
  return recorded_calls;
}

// Output items, list-directed and formatted: the item calls between begin and end.
TEST(TypedCalls, OutputItemEntries) {
  const int8_t i1 = 1;
  const int16_t i2 = 2;
  const int32_t i4 = 4;
  const float r4 = 1.5f;
  const double r8 = 2.5;
  const std::complex<float> c8(1, 2);
  const std::complex<double> c16(3, 4);
  const std::string text = "ab";
  const float row[2] = {1, 2};
  const std::array<int16_t, 2> pair = {5, 6};
  struct Row {
    const char* name;
    std::function<void()> list, formatted;
    Calls items;  // list-directed; the formatted ones add _f to each name
  };
  const Row rows[] = {
      {"int8_t",
       [&] { rtlib::write(6, i1); },
       [&] { rtlib::write(6, rtlib::format("(I2)"), i1); },
       {"io_out_i1(1)"}},
      {"int16_t",
       [&] { rtlib::write(6, i2); },
       [&] { rtlib::write(6, rtlib::format("(I2)"), i2); },
       {"io_out_i2(2)"}},
      {"int32_t",
       [&] { rtlib::write(6, i4); },
       [&] { rtlib::write(6, rtlib::format("(I2)"), i4); },
       {"io_out_i4(4)"}},
      {"logical1",
       [&] { rtlib::write(6, rtlib::logical1(true)); },
       [&] { rtlib::write(6, rtlib::format("(L2)"), rtlib::logical1(true)); },
       {"io_out_l1(1)"}},
      {"logical2",
       [&] { rtlib::write(6, rtlib::logical2(false)); },
       [&] { rtlib::write(6, rtlib::format("(L2)"), rtlib::logical2(false)); },
       {"io_out_l2(0)"}},
      {"logical4",
       [&] { rtlib::write(6, rtlib::logical4(true)); },
       [&] { rtlib::write(6, rtlib::format("(L2)"), rtlib::logical4(true)); },
       {"io_out_l4(1)"}},
      {"float",
       [&] { rtlib::write(6, r4); },
       [&] { rtlib::write(6, rtlib::format("(F5.1)"), r4); },
       {"io_out_r4(1.5)"}},
      {"double",
       [&] { rtlib::write(6, r8); },
       [&] { rtlib::write(6, rtlib::format("(F5.1)"), r8); },
       {"io_out_r8(2.5)"}},
      {"complex<float>",
       [&] { rtlib::write(6, c8); },
       [&] { rtlib::write(6, rtlib::format("(2F5.1)"), c8); },
       {"io_out_c8(1,2)"}},
      {"complex<double>",
       [&] { rtlib::write(6, c16); },
       [&] { rtlib::write(6, rtlib::format("(2F5.1)"), c16); },
       {"io_out_c16(3,4)"}},
      {"literal",
       [&] { rtlib::write(6, "xyz"); },
       [&] { rtlib::write(6, rtlib::format("(A)"), "xyz"); },
       {"io_out_char(\"xyz\",3)"}},
      {"string",
       [&] { rtlib::write(6, text); },
       [&] { rtlib::write(6, rtlib::format("(A)"), text); },
       {"io_out_char(\"ab\",2)"}},
      {"string_view",
       [&] { rtlib::write(6, std::string_view("q")); },
       [&] { rtlib::write(6, rtlib::format("(A)"), std::string_view("q")); },
       {"io_out_char(\"q\",1)"}},
      {"C array",
       [&] { rtlib::write(6, row); },
       [&] { rtlib::write(6, rtlib::format("(F5.1)"), row); },
       {"io_out_r4(1)", "io_out_r4(2)"}},
      {"std::array",
       [&] { rtlib::write(6, pair); },
       [&] { rtlib::write(6, rtlib::format("(I2)"), pair); },
       {"io_out_i2(5)", "io_out_i2(6)"}},
      {"span",
       [&] { rtlib::write(6, std::span<const float>(row)); },
       [&] { rtlib::write(6, rtlib::format("(F5.1)"), std::span<const float>(row)); },
       {"io_out_r4(1)", "io_out_r4(2)"}},
  };
  for (const Row& row : rows) {
    Calls list = {"io_write_begin(6,null,0,null,0)"};
    list.insert(list.end(), row.items.begin(), row.items.end());
    list.push_back("io_write_end()");
    EXPECT_EQ(calls_of(row.list), list) << row.name;

    const Calls formatted = calls_of(row.formatted);
    ASSERT_EQ(formatted.size(), list.size()) << row.name;
    for (size_t i = 1; i + 1 < list.size(); ++i) {
      std::string expected = list[i];
      expected.insert(expected.find('('), "_f");
      EXPECT_EQ(formatted[i], expected) << row.name;
    }
  }
}

// Input items: the entry each variable type calls, and the value it received.
TEST(TypedCalls, InputItemEntries) {
  int8_t i1 = 0;
  int16_t i2 = 0;
  int32_t i4 = 0;
  rtlib::logical1 l1;
  rtlib::logical2 l2;
  rtlib::logical4 l4;
  float r4 = 0;
  double r8 = 0;
  std::complex<float> c8;
  std::complex<double> c16;
  char name[4] = {};
  std::string text(3, ' ');
  std::array<float, 2> pair{};
  const Calls list = calls_of([&] {
    rtlib::read(5, i1, i2, i4, l1, l2, l4, r4, r8, c8, c16, name, text, pair, std::span(name, 2));
  });
  const Calls expected = {"io_read_begin(5,null,0,null,null,0)",
                          "io_in_i1()",
                          "io_in_i2()",
                          "io_in_i4()",
                          "io_in_l1()",
                          "io_in_l2()",
                          "io_in_l4()",
                          "io_in_r4()",
                          "io_in_r8()",
                          "io_in_c8()",
                          "io_in_c16()",
                          "io_in_char(4)",
                          "io_in_char(3)",
                          "io_in_r4()",
                          "io_in_r4()",
                          "io_in_char(2)",
                          "io_read_end()"};
  EXPECT_EQ(list, expected);
  EXPECT_EQ(i1 + i2 + i4, 21);
  EXPECT_TRUE(l1 && l2 && l4);
  EXPECT_EQ(r4 + r8, 14);
  EXPECT_EQ(c8, std::complex<float>(7, 7));
  EXPECT_EQ(c16, std::complex<double>(7, 7));
  EXPECT_EQ(std::string(name, 4), "xxxx");
  EXPECT_EQ(text, "xxx");
  EXPECT_EQ(pair[1], 7);

  const Calls formatted = calls_of([&] { rtlib::read(5, rtlib::format("(I5,F5.1)"), i4, r4); });
  EXPECT_EQ(formatted, (Calls{"io_read_begin(5,\"(I5,F5.1)\",9,null,null,0)", "io_in_i4_f()",
                              "io_in_r4_f()", "io_read_end()"}));
}

// A typed statement makes the calls of the hand-written one, the format included.
TEST(TypedCalls, SameCallsAsHandWritten) {
  const int32_t b[3] = {1, 2, 3};
  const Calls typed = calls_of([&] { rtlib::write(20, rtlib::format("(' ',3I4)"), b, "end"); });
  const Calls by_hand = calls_of([&] {
    io_write_begin(20, "(' ',3I4)", 9, nullptr, 0, 0);
    for (int32_t v : b) io_out_i4_f(v);
    io_out_char_f("end", 3);
    io_write_end();
  });
  EXPECT_EQ(typed, by_hand);
  // A format built at run time goes to the begin call the same way.
  const std::string text = "(' ',3I4)";
  EXPECT_EQ(calls_of([&] { rtlib::write(20, rtlib::format(text), b, "end"); }), by_hand);
}

// The status forms set the flags that return the status, and call every item and the end
// call whatever an item answered; the first nonzero status is the statement's.
TEST(TypedCalls, StatusForms) {
  int32_t n = 0;
  float x = 0;
  input_status = -1;
  rtlib::status s;
  const Calls calls = calls_of([&] { s = rtlib::read(rtlib::iostat, rtlib::default_input, n, x); });
  input_status = 0;
  EXPECT_EQ(calls, (Calls{"io_read_begin(-33000,null,0,null,null,7)", "io_in_i4()", "io_in_r4()",
                          "io_read_end()"}));
  EXPECT_TRUE(s.end_of_file());
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.error_number(), 0);
  EXPECT_EQ(rtlib::status(6501).error_number(), 6501);
  EXPECT_TRUE(rtlib::status(-2).end_of_record());

  EXPECT_EQ(calls_of([&] { s = rtlib::write(rtlib::iostat, rtlib::default_output, 1); }),
            (Calls{"io_write_begin(-34000,null,0,null,1)", "io_out_i4(1)", "io_write_end()"}));
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(calls_of([&] { s = rtlib::read(rtlib::iostat, 5, rtlib::format("(I2)"), n); }),
            (Calls{"io_read_begin(5,\"(I2)\",4,null,null,7)", "io_in_i4_f()", "io_read_end()"}));
}

TEST(TypedCalls, OpenAndClose) {
  const int32_t recl = 80;
  EXPECT_EQ(calls_of([&] {
              rtlib::open(20, "izlaz.dat", {.status = "UNKNOWN", .recl = &recl, .delim = "QUOTE"});
            }),
            (Calls{"io_open(20,\"izlaz.dat\",\"UNKNOWN\",null,null,80,null,null,null,\"QUOTE\","
                   "null,null,null,null,null,null,null,0)"}));
  EXPECT_EQ(calls_of([&] { (void)rtlib::open(rtlib::iostat, 21, {}); }),
            (Calls{"io_open(21,null,null,null,null,null,null,null,null,null,null,null,null,null,"
                   "null,null,null,1)"}));
  // The unit object closes once, with the disposition chosen when it opened.
  EXPECT_EQ(calls_of([&] {
              rtlib::unit u(22, "t.dat", {.status = "NEW"}, rtlib::disposition::remove);
              rtlib::write(u, 1);
            }),
            (Calls{"io_open(22,\"t.dat\",\"NEW\",null,null,null,null,null,null,null,null,null,"
                   "null,null,null,null,null,0)",
                   "io_write_begin(22,null,0,null,0)", "io_out_i4(1)", "io_write_end()",
                   "io_close(22,\"DELETE\",0)"}));
  EXPECT_EQ(calls_of([&] {
              rtlib::unit u(23, "k.dat", {}, rtlib::disposition::keep);
              EXPECT_TRUE(u.close().ok());
            }),
            (Calls{"io_open(23,\"k.dat\",null,null,null,null,null,null,null,null,null,null,null,"
                   "null,null,null,null,0)",
                   "io_close(23,\"KEEP\",1)"}));
  EXPECT_EQ(calls_of([&] { rtlib::close(24); }), (Calls{"io_close(24,null,0)"}));
}

// A 2-by-3 array stored column by column: its descriptor has lower bounds 1 and the
// offset that puts subscripts (1,1) at the first element; the result owns its storage.
TEST(TypedCalls, Reductions) {
  const int32_t b[6] = {1, 2, 3, 4, 5, 6};
  const rtlib::int32_view<2> view(b, {2, 3});
  std::vector<int32_t> sums;
  const Calls calls = calls_of([&] {
    const rtlib::int32_array r = rtlib::sum(view, 1);
    sums.assign(r.begin(), r.end());
    rtlib::write(6, rtlib::product(view, 2));
  });
  EXPECT_EQ(calls, (Calls{"sum_along_dim(2,2,3,4,8,-12,1)", "product_along_dim(2,2,3,4,8,-12,2)",
                          "io_write_begin(6,null,0,null,0)", "io_out_i4(10)", "io_out_i4(11)",
                          "io_write_end()"}));
  EXPECT_EQ(sums, (std::vector<int32_t>{10, 11, 12}));
}

}  // namespace
