// The statement builder: the exact IoControlList bytes each statement hands to the
// executor, begin-time errors, and the nesting of WRITE statements.
#include "rtlib/io/statement_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "memory_unit.h"
#include "rtlib/edit/format_compiler.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/rtlib.h"
#include "rtlib/services/errors.h"
#include "test_support.h"

namespace rtlib {
namespace {

using Bytes = std::vector<uint8_t>;

struct Handed {
  ExecPiece piece;
  Bytes list;
};

std::vector<Handed> handed;
int32_t observer_status = 0;

int32_t observe(const uint8_t* list, ExecPiece piece) {
  handed.push_back({piece, Bytes(list, list + statement_state.list_len)});
  return observer_status;
}

Bytes address_bytes(const void* p) {
  Bytes b(sizeof p);
  std::memcpy(b.data(), &p, sizeof p);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class StatementBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    test::start_library();
    handed.clear();
    observer_status = 0;
    exec_state.list_observer = observe;
  }
  void TearDown() override { exec_state.list_observer = nullptr; }
};

TEST_F(StatementBuilder, EmptyDefaultUnitWrite) {
  EXPECT_EQ(io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(io_write_end(), 0);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].piece, ExecPiece::Write);
  EXPECT_EQ(handed[0].list, (Bytes{0x01, 0x08, 0x00}));
}

TEST_F(StatementBuilder, FormattedWriteToUnit20WithSixReals) {
  io_write_begin(20, "(' ',6F6.2)", -1, nullptr, 0, 0);
  const FormatProgram* format = statement_state.format;
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(dump_format_program(format), "' ' 6F6.2 end(8)");
  Bytes expected = cat({{0x14, 20, 0}, {0x28}, address_bytes(format)});
  for (int i = 1; i <= 6; ++i) {
    const float v = static_cast<float>(i) * 1.5f;
    io_out_r4_f(v);
    Bytes value(4);
    std::memcpy(value.data(), &v, 4);
    expected = cat({expected, {0x6C}, value});
  }
  expected.push_back(0x00);
  io_write_end();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].list, expected)
      << dump_control_list(handed[0].list.data(), static_cast<int32_t>(handed[0].list.size()));
  EXPECT_EQ(statement_state.format, nullptr);  // released with its statement
}

TEST_F(StatementBuilder, ReadRunsOnePiecePerItem) {
  int32_t n = 0;
  float x = 0;
  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  EXPECT_TRUE(handed.empty());  // nothing runs before the first item
  io_in_i4(&n);
  io_in_r4(&x);
  io_read_end();
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed[0].piece, ExecPiece::ReadFirst);
  EXPECT_EQ(handed[0].list, cat({{0x01, 0x08, 0x0C}, address_bytes(&n), {0x01}}));
  EXPECT_EQ(handed[1].piece, ExecPiece::ReadNext);
  EXPECT_EQ(handed[1].list, cat({{0x2C}, address_bytes(&x), {0x01}}));
  EXPECT_EQ(handed[2].piece, ExecPiece::ReadNext);
  EXPECT_EQ(handed[2].list, (Bytes{0x00}));
}

// A character variable's length goes in 16 bits when it fits and in 32 bits otherwise,
// never cut; a negative length is an empty variable.
TEST_F(StatementBuilder, CharacterInputLengths) {
  struct LengthCase {
    int32_t length;
    Bytes encoded;  // the length byte and the length
  };
  const LengthCase cases[] = {
      {3, {0x40, 3, 0}},
      {32767, {0x40, 0xFF, 0x7F}},
      {32768, {0x60, 0x00, 0x80, 0, 0}},
      {70000, {0x60, 0x70, 0x11, 0x01, 0}},
      {-5, {0x40, 0, 0}},
  };
  char text[1] = {};
  for (const LengthCase& c : cases) {
    handed.clear();
    io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
    io_in_char(text, c.length);
    io_read_end();
    ASSERT_EQ(handed.size(), 2u) << c.length;
    EXPECT_EQ(handed[0].list, cat({{0x01, 0x08, 0x28}, address_bytes(text), c.encoded, {0x01}}))
        << c.length;
  }
}

TEST_F(StatementBuilder, ReadWithoutItemsRunsTheFirstPieceOnTheHeader) {
  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  io_read_end();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].piece, ExecPiece::ReadFirst);
  EXPECT_EQ(handed[0].list, (Bytes{0x01, 0x08, 0x00}));
}

TEST_F(StatementBuilder, ItemEncodings) {
  char text[] = "abc";
  io_write_begin(6, nullptr, 0, nullptr, 0, 1);
  io_out_i1(-2);
  io_out_i2(0x1234);
  io_out_l1(static_cast<int8_t>(0x80));
  io_out_l2(0x0101);
  io_out_r8(1.0);
  io_out_c8(1.0f, 2.0f);
  io_out_char(text, -5);
  ASSERT_NE(statement_state.temps_head, nullptr);
  const char* copy = statement_state.temps_head->data;
  io_write_end();
  ASSERT_EQ(handed.size(), 1u);
  SCOPED_TRACE(
      dump_control_list(handed[0].list.data(), static_cast<int32_t>(handed[0].list.size())));
  const Bytes one = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
  const Bytes c8 = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40};
  EXPECT_EQ(handed[0].list, cat({{0x84, 6, 0},
                                 {0x44, 0xFE},
                                 {0x48, 0x34, 0x12},
                                 {0x60, 0x80, 0xFF, 0xFF, 0xFF},  // sign-extended low byte
                                 {0x60, 0x01, 0x00, 0x00, 0x00},
                                 {0x70},
                                 one,
                                 {0x78},
                                 c8,
                                 {0x28},
                                 address_bytes(copy),
                                 {0x60, 0, 0, 0, 0},  // a negative length sends an empty value
                                 {0x00}}));
}

TEST_F(StatementBuilder, CharacterValuesAreCopied) {
  char text[] = "hello";
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_chars(text, 5);
  std::strcpy(text, "XXXXX");
  ASSERT_NE(statement_state.temps_head, nullptr);
  EXPECT_EQ(std::string(statement_state.temps_head->data, 5), "hello");
  io_write_end();
  EXPECT_EQ(statement_state.temps_head, nullptr);  // freed with the statement
}

TEST_F(StatementBuilder, ListGrowsBeforeTheReserveIsReached) {
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  for (int i = 0; i < 5000; ++i) io_out_i4(i);  // 25002 bytes
  EXPECT_EQ(statement_state.list_cap, 40000);
  EXPECT_GE(statement_state.list_cap - statement_state.list_len, 1000 - 5);
  io_write_end();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].list.size(), 25003u);
  EXPECT_EQ(load<int32_t>(handed[0].list.data() + 2 + 4999 * 5 + 1), 4999);
}

struct UnitCase {
  const char* name;
  int32_t unit;
  int32_t expect;
};

TEST_F(StatementBuilder, UnitRangeAtBegin) {
  const UnitCase cases[] = {
      {"largest", 32767, 0},
      {"smallest", -32767, 0},
      {"one above", 32768, 6314},
      {"one below", -32768, 6314},
  };
  for (const UnitCase& c : cases) {
    handed.clear();
    EXPECT_EQ(io_write_begin(c.unit, nullptr, 0, nullptr, 0, -1), c.expect) << c.name;
    if (c.expect == 0) {
      io_write_end();
      ASSERT_EQ(handed.size(), 1u) << c.name;
      EXPECT_EQ(load<int16_t>(handed[0].list.data() + 1), c.unit) << c.name;
    } else {
      EXPECT_EQ(statement_state.io_status, c.expect) << c.name;
      EXPECT_EQ(io_write_end(), c.expect) << c.name;  // ends the failed statement only
      EXPECT_TRUE(handed.empty()) << c.name;
    }
    EXPECT_EQ(io_read_begin(c.unit, nullptr, 0, nullptr, 0, nullptr, -1), c.expect) << c.name;
    EXPECT_EQ(io_read_end(), c.expect) << c.name;
    EXPECT_EQ(statement_state.nest_depth, 0) << c.name;
  }
}

TEST_F(StatementBuilder, UnitOutOfRangeIsReportedWithoutStatusFlag) {
  EXPECT_EXIT(io_write_begin(32768, nullptr, 0, nullptr, 0, 0), ::testing::ExitedWithCode(1),
              "\r\nrun-time error F6314\r\n- ");
}

struct AdvanceCase {
  const char* name;
  const char* adv;
  bool read;
  bool size_var;
  int32_t expect_status;
  uint8_t expect_ext;  // 0: no extension byte
};

TEST_F(StatementBuilder, AdvanceKeyword) {
  const AdvanceCase cases[] = {
      {"NO", "NO", false, false, 0, 0x01},
      {"lower case with blanks", "no   ", false, false, 0, 0x01},
      {"YES", "Yes ", false, false, 0, 0},
      {"N alone", "N", false, false, 6999, 0},
      {"NOT", "NOT", false, false, 6999, 0},
      {"leading blank", " NO", false, false, 6999, 0},
      {"READ NO with size", "NO", true, true, 0, 0x05},
      {"READ YES with size", "YES", true, true, 6800, 0},
  };
  for (const AdvanceCase& c : cases) {
    handed.clear();
    int32_t size = 77;
    const auto len = static_cast<int32_t>(std::strlen(c.adv));
    int32_t status = c.read
                         ? io_read_begin(5, nullptr, 0, c.adv, len, c.size_var ? &size : nullptr, 4)
                         : io_write_begin(6, nullptr, 0, c.adv, len, 1);
    EXPECT_EQ(status, c.expect_status) << c.name;
    EXPECT_EQ(c.read ? io_read_end() : io_write_end(), c.expect_status) << c.name;
    if (status != 0) {
      EXPECT_TRUE(handed.empty()) << c.name;  // a failed statement runs nothing
      continue;
    }
    ASSERT_EQ(handed.size(), 1u) << c.name;
    const Bytes& list = handed[0].list;
    if (c.expect_ext == 0) {
      EXPECT_EQ(list[0] & HDR_FORM_MASK, HDR_FORM_UNIT16) << c.name;
    } else {
      EXPECT_EQ(list[0] & HDR_FORM_MASK, HDR_FORM_EXT) << c.name;
      EXPECT_EQ(list[1], c.expect_ext) << c.name;
    }
    if (c.size_var) {
      EXPECT_EQ(size, 0) << c.name;  // cleared at the begin call
    }
  }
}

TEST_F(StatementBuilder, BranchFlagsInTheHeader) {
  io_read_begin(5, nullptr, 0, nullptr, 0, nullptr, 1 | 2 | 4);
  io_read_end();
  io_write_begin(6, nullptr, 0, nullptr, 0, 1);
  io_write_end();
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].list[0], HDR_FORM_UNIT16 | HDR_END_BRANCH | HDR_ERR_BRANCH);
  EXPECT_EQ(handed[1].list[0], HDR_FORM_UNIT16 | HDR_ERR_BRANCH);
}

// A begin with no advance keyword, list-directed or with the format text kept from the
// statement before, takes a short way; with ADVANCE='YES' it takes the general one. Both
// build the same list, for every unit form and every flag.
TEST_F(StatementBuilder, ShortBeginBuildsTheGeneralHeader) {
  const int32_t units[] = {0, 0, 5, 6, 10, -1, -32767, 32767};  // the first: the default unit
  const int32_t flag_sets[] = {0, 1, 2, 4, 7, -1};
  for (const char* format : {static_cast<const char*>(nullptr), "(I4)"})
    for (const bool write : {false, true}) {
      for (size_t u = 0; u < std::size(units); ++u) {
        const int32_t unit = u == 0 ? (write ? DEFAULT_OUTPUT_UNIT : DEFAULT_INPUT_UNIT) : units[u];
        for (const int32_t flags : flag_sets) {
          Bytes lists[2];
          for (const bool general : {false, true}) {
            handed.clear();
            const char* adv = general ? "YES" : nullptr;
            const int32_t length = general ? 3 : 0;
            int32_t v = 0;
            if (write) {
              ASSERT_EQ(io_write_begin(unit, format, -1, adv, length, flags), 0);
              io_out_i4(7);
              ASSERT_EQ(io_write_end(), 0);
            } else {
              ASSERT_EQ(io_read_begin(unit, format, -1, adv, length, nullptr, flags), 0);
              io_in_i4(&v);
              ASSERT_EQ(io_read_end(), 0);
            }
            ASSERT_FALSE(handed.empty());
            lists[general] = handed[0].list;
          }
          EXPECT_EQ(lists[0], lists[1])
              << (format ? format : "") << (write ? " write " : " read ") << unit << " " << flags;
        }
      }
    }
}

// A format text equal to the last one compiled (same bytes, same length) takes its program
// again; any other text, or the same text in a nested statement while the program is in
// use, is compiled afresh.
TEST_F(StatementBuilder, FormatOfTheSameTextIsCompiledOnce) {
  // The program of a formatted WRITE on unit 20 with format text (length -1: to its NUL).
  auto program_of = [](const char* text, int32_t length) {
    io_write_begin(20, text, length, nullptr, 0, 0);
    const FormatProgram* program = statement_state.format;
    const std::string dump = dump_format_program(program);
    io_write_end();
    return std::make_pair(program, dump);
  };
  char text[] = "(I4)";
  const auto first = program_of(text, -1);
  EXPECT_EQ(first.second, "I4 end(3)");
  const std::string copy = "(I4)";
  EXPECT_EQ(program_of(copy.c_str(), -1), first);               // the same bytes elsewhere: reused
  EXPECT_EQ(statement_state.last_format.program, first.first);  // kept, not compiled again
  text[2] = '5';                                                // the same buffer, other bytes
  EXPECT_EQ(program_of(text, -1).second, "I5 end(3)");
  EXPECT_EQ(program_of("(I5)X", 4).second, "I5 end(3)");
  const auto longer = program_of("(I5,I6)", -1);
  EXPECT_NE(longer.second, "I5 end(3)");
  EXPECT_NE(program_of("(I5,I6)", 4).second, longer.second);  // a prefix is another text

  io_write_begin(20, "(I4)", -1, nullptr, 0, 0);
  const FormatProgram* outer = statement_state.format;
  io_write_begin(20, "(I4)", -1, nullptr, 0, 0);
  EXPECT_NE(statement_state.format, outer);
  EXPECT_EQ(dump_format_program(statement_state.format), "I4 end(3)");
  io_write_end();
  EXPECT_EQ(statement_state.format, outer);
  EXPECT_EQ(dump_format_program(outer), "I4 end(3)");
  io_write_end();
}

// A WRITE begun while another is collecting items: when it ends, the enclosing statement
// goes on with exactly its own list, format and state.
TEST_F(StatementBuilder, NestedWriteRestoresTheEnclosingStatement) {
  io_write_begin(20, "(I4)", -1, nullptr, 0, 0);
  io_out_i4(7);
  io_out_char("outer", 5);  // its copy must live on, and be freed, with its statement
  const char* outer_copy = statement_state.temps_head->data;
  const FormatProgram* outer_format = statement_state.format;
  const Bytes outer(statement_state.list, statement_state.list + statement_state.list_len);

  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char("inner", 5);
  io_write_end();

  EXPECT_EQ(statement_state.nest_depth, 1);
  EXPECT_EQ(statement_state.format, outer_format);
  EXPECT_EQ(Bytes(statement_state.list, statement_state.list + statement_state.list_len), outer);
  EXPECT_EQ(std::string(outer_copy, 5), "outer");
  io_out_i4(8);
  io_write_end();
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[1].list, cat({outer, {0x4C, 8, 0, 0, 0, 0x00}}));
  EXPECT_EQ(statement_state.nest_depth, 0);
}

TEST_F(StatementBuilder, TwelveEnclosingWritesAndNoMore) {
  for (int depth = 0; depth <= 12; ++depth) {
    ASSERT_EQ(io_write_begin(100 + depth, nullptr, 0, nullptr, 0, 1), 0) << depth;
    io_out_i4(depth);
  }
  // A thirteenth enclosing statement has no save slot: a clear error, nothing overwritten,
  // and so for every statement begun inside it; their items are dropped.
  EXPECT_EQ(io_write_begin(200, nullptr, 0, nullptr, 0, 1), 6000 + 702 + 3);
  io_out_i4(200);
  EXPECT_EQ(io_write_begin(201, nullptr, 0, nullptr, 0, 1), 6000 + 702 + 3);
  EXPECT_EQ(io_write_end(), 6000 + 702 + 3);
  EXPECT_EQ(io_write_end(), 6000 + 702 + 3);
  EXPECT_EQ(statement_state.nest_depth, 13);
  EXPECT_TRUE(handed.empty());
  for (int depth = 12; depth >= 0; --depth) {
    EXPECT_EQ(load<int16_t>(statement_state.list + 1), 100 + depth);
    EXPECT_EQ(load<int32_t>(statement_state.list + 4), depth);
    io_write_end();
  }
  EXPECT_EQ(statement_state.nest_depth, 0);
  ASSERT_EQ(handed.size(), 13u);
}

// A WRITE that fails at its begin call, wherever it stands among nested WRITEs, leaves the
// list, format and copies of every other statement as they were; its items are dropped,
// its end answers its status, and a WRITE begun inside it runs as usual.
TEST_F(StatementBuilder, FailedBeginAmongNestedWrites) {
  io_write_begin(20, "(I4)", -1, nullptr, 0, 0);
  io_out_char("outer", 5);
  const char* outer_copy = statement_state.temps_head->data;
  const FormatProgram* outer_format = statement_state.format;
  const Bytes outer(statement_state.list, statement_state.list + statement_state.list_len);

  EXPECT_EQ(io_write_begin(6, nullptr, 0, "X", 1, 1), 6999);
  io_out_i4(99);
  EXPECT_EQ(io_write_begin(40000, nullptr, 0, nullptr, 0, -1), 6314);  // inside the failed one
  io_out_char("lost", 4);
  EXPECT_EQ(io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0), 0);
  io_out_i4(5);
  EXPECT_EQ(io_write_end(), 0);
  EXPECT_EQ(io_write_end(), 6314);
  io_out_r8(1.5);
  EXPECT_EQ(io_write_end(), 6999);

  EXPECT_EQ(statement_state.nest_depth, 1);
  EXPECT_EQ(statement_state.format, outer_format);
  EXPECT_EQ(std::string(outer_copy, 5), "outer");
  io_out_i4(8);
  EXPECT_EQ(io_write_end(), 0);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].list, (Bytes{0x01, 0x08, 0x4C, 5, 0, 0, 0, 0x00}));
  EXPECT_EQ(handed[1].list, cat({outer, {0x4C, 8, 0, 0, 0, 0x00}}));
  EXPECT_EQ(statement_state.nest_depth, 0);
}

TEST_F(StatementBuilder, FailedReadItemReturnsItsStatus) {
  int32_t a = 0;
  int32_t b = 0;
  observer_status = 6501;
  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 4);
  EXPECT_EQ(io_in_i4(&a), 6501);
  EXPECT_EQ(io_in_i4(&b), 6501);
  EXPECT_EQ(io_read_end(), 6501);
}

// The items of a READ after its first go straight to the engine while nothing changes. A
// statement refused between them, and a failed item, stop that: the refused READ's items
// answer the refusal and read nothing, the enclosing READ's next item reads where the last
// one stopped, and after a failure every item answers the failure.
TEST(StatementItems, RefusedAndFailedStatementsBetweenTheItemsOfARead) {
  test::start_library();
  auto memory = std::make_unique<test::MemoryUnit>();
  memory->set_input("1 2 3 x 5\r\n");
  const int32_t inside = error_number(CODE_STATEMENT_INSIDE);
  int32_t v[5] = {0, 0, 0, 0, 0};
  int32_t inner = 0;
  ASSERT_EQ(io_read_begin(test::MemoryUnit::NUMBER, nullptr, 0, nullptr, 0, nullptr, 4), 0);
  EXPECT_EQ(io_in_i4(&v[0]), 0);
  EXPECT_EQ(io_in_i4(&v[1]), 0);
  EXPECT_EQ(io_read_begin(test::MemoryUnit::NUMBER, nullptr, 0, nullptr, 0, nullptr, 4), inside);
  EXPECT_EQ(io_in_i4(&inner), inside);
  EXPECT_EQ(io_in_i4(&inner), inside);
  EXPECT_EQ(io_read_end(), inside);
  EXPECT_EQ(io_in_i4(&v[2]), 0);
  const int32_t failed = io_in_i4(&v[3]);
  EXPECT_NE(failed, 0);
  EXPECT_EQ(io_in_i4(&v[4]), failed);
  EXPECT_EQ(io_read_end(), failed);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(v[0] * 100 + v[1] * 10 + v[2], 123);
  EXPECT_EQ(v[4], 0);
  // The next READ checks its first item again and reads as usual.
  memory->set_input("7 8\r\n");
  ASSERT_EQ(io_read_begin(test::MemoryUnit::NUMBER, nullptr, 0, nullptr, 0, nullptr, 4), 0);
  EXPECT_EQ(io_in_i4(&v[0]), 0);
  EXPECT_EQ(io_in_i4(&v[1]), 0);
  EXPECT_EQ(io_read_end(), 0);
  EXPECT_EQ(v[0] * 10 + v[1], 78);
}

// The items after the first of a READ keep the statement kind and status that the READ
// set: an OPEN or CLOSE tried between them is refused before it touches the executor, so
// the next items read on, and an item that then fails is the READ's failure.
TEST(StatementItems, OpenAndCloseBetweenTheItemsOfAReadLeaveItsState) {
  test::start_library();
  auto memory = std::make_unique<test::MemoryUnit>();
  memory->set_input("1 2 x\r\n");
  const int32_t inside = error_number(CODE_STATEMENT_INSIDE);
  int32_t v[3] = {0, 0, 0};
  ASSERT_EQ(io_read_begin(test::MemoryUnit::NUMBER, nullptr, 0, nullptr, 0, nullptr, 4), 0);
  EXPECT_EQ(io_in_i4(&v[0]), 0);
  EXPECT_EQ(io_open(30, "none.txt", 8, "OLD", 3, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
                    nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                    nullptr, 0, nullptr, 0, nullptr, 0, 1),
            inside);
  EXPECT_EQ(io_in_i4(&v[1]), 0);
  EXPECT_EQ(io_close(test::MemoryUnit::NUMBER, nullptr, 0, 1), inside);
  EXPECT_EQ(exec_state.kind, StatementKind::Read);
  const int32_t failed = io_in_i4(&v[2]);
  EXPECT_NE(failed, 0);
  EXPECT_EQ(exec_state.kind, StatementKind::Read);
  EXPECT_EQ(exec_state.status, failed);
  EXPECT_EQ(io_read_end(), failed);
  EXPECT_EQ(v[0] * 10 + v[1], 12);
}

// READ items go to the engine straight, or through the list as the list observer sees it:
// both ways every item gets the same value and every call the same status, and the unit
// ends where it ends, whatever the statement meets (repeat counts, a slash, bad text, the
// end of the input, format reversion, a descriptor of the wrong kind, nonadvancing input
// with its size and its record end).
TEST(StatementItems, StraightToTheEngineAsThroughTheList) {
  struct ReadCase {
    const char* format;  // null: list-directed
    const char* advance;
    int32_t flags;
    bool size;
    const char* input;
    const char* items;  // i, j (1 byte), k (2 bytes), r, d, c (complex), a (8 characters), l
  };
  const ReadCase cases[] = {
      {nullptr, nullptr, 5, false, "1 2.5 3*7 'abc' (1.5,2) T\r\n9\r\n", "irdddacl"},
      {nullptr, nullptr, 5, false, "1, ,3/ 9 9\r\n9\r\n", "iiiii"},
      {nullptr, nullptr, 5, false, "12 x3 4\r\n9\r\n", "iii"},
      {nullptr, nullptr, 5, false, "1 2\r\n", "iii"},
      {nullptr, nullptr, 5, false, "300 70000 1.5e39\r\n9\r\n", "jkr"},
      {nullptr, nullptr, 5, false, "2*1.5\r\n 3.25, 4\r\n9\r\n", "rrdr"},
      {"(I3,F5.2)", nullptr, 5, false, "  1 2.50  3 4.00\r\n 12\r\n9\r\n", "iriri"},
      {"(I3)", nullptr, 5, false, "  1\r\n9\r\n", "r"},
      {"(2F5.1,3X,I2)", nullptr, 5, false, "  1.5-2.25xxx42\r\n9\r\n", "rdi"},
      {"(I2)", "NO", 5, true, "123456\r\n9\r\n", "iii"},
      {"(I2)", "NO", 5, true, "12\r\n", "iii"},
      {"(A10)", "NO", 7, true, "abc\r\n9\r\n", "a"},
      {"(L2,A3,2I1)", nullptr, 5, false, " Tabc12\r\n9\r\n", "laij"},
  };
  auto run = [](const ReadCase& c, bool through_list) {
    test::start_library();
    auto memory = std::make_unique<test::MemoryUnit>();
    statement_state.items_through_list = through_list;
    memory->set_input(c.input);
    uint8_t values[16][16];
    std::memset(values, 0x5A, sizeof values);
    int32_t size = -1;
    std::string seen =
        "begin " + std::to_string(io_read_begin(test::MemoryUnit::NUMBER, c.format,
                                                c.format ? -1 : 0, c.advance, c.advance ? 2 : 0,
                                                c.size ? &size : nullptr, c.flags));
    for (size_t i = 0; c.items[i] != '\0'; ++i) {
      void* v = values[i];
      int32_t status = 0;
      switch (c.items[i]) {
        case 'i': status = io_in_i4(static_cast<int32_t*>(v)); break;
        case 'j': status = io_in_i1(static_cast<int8_t*>(v)); break;
        case 'k': status = io_in_i2(static_cast<int16_t*>(v)); break;
        case 'r': status = io_in_r4(static_cast<float*>(v)); break;
        case 'd': status = io_in_r8(static_cast<double*>(v)); break;
        case 'c': status = io_in_c8(static_cast<float*>(v)); break;
        case 'a': status = io_in_char(static_cast<char*>(v), 8); break;
        default: status = io_in_l4(static_cast<int32_t*>(v)); break;
      }
      seen += " " + std::to_string(status);
    }
    seen += " end " + std::to_string(io_read_end());
    seen += " size " + std::to_string(size) + " pos " + std::to_string(memory->unit()->pos) +
            " last " + std::to_string(memory->unit()->last) + " values";
    for (size_t i = 0; c.items[i] != '\0'; ++i) {
      for (const uint8_t b : values[i]) seen += " " + std::to_string(b);
    }
    statement_state.items_through_list = false;
    return seen;
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(run(c, false), run(c, true))
        << (c.format ? c.format : "list") << " " << test::shown(c.input);
  }
}

}  // namespace
}  // namespace rtlib
