// Formatted WRITE statements through the public calls: the records that formats and items
// make (groups, reversion, positioning, matching errors, asterisks, carriage control on
// column-one files), a differential test of many random fields against the editors, and
// a long console record written in pieces.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "memory_unit.h"
#include "rtlib/edit/format_walker.h"
#include "rtlib/edit/output_editing.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/handles.h"
#include "rtlib/services/errors.h"
#include "test_support.h"

namespace rtlib {
namespace {

using namespace test;

// n must not be negative; the random test calls it with w - n only after ruling out n > w.
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

// Every record is followed by CR LF, so expectations written without records() show a record left
// open, as after "$" or an error part way through.
std::string records(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& r : lines) bytes += r + "\r\n";
  return bytes;
}

// One row is one WRITE; bytes is compared with all of the unit's output after that statement.
struct Row {
  const char* name;
  std::string format;
  std::vector<OutItem> items;
  std::string bytes;       // exactly what the unit holds afterwards
  int32_t error_code = 0;  // the run-time error the statement fails with (a status when < 0)
};

class FormattedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    start_library();
    memory_ = std::make_unique<MemoryUnit>();
  }
  void TearDown() override {
    memory_.reset();
    format_walk_state.reset();
    record_state.reset();
  }

  // Rows run in order against the one unit; take_output empties it, so each row is compared with
  // its own bytes only. A code of 0 expects success, a negative code is compared as it stands and
  // a positive one through error_number.
  void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const int32_t status = formatted_write(MemoryUnit::NUMBER, row.format, row.items);
      const int32_t code = row.error_code;
      EXPECT_EQ(status, code == 0  ? 0
                        : code < 0 ? code
                                   : error_number(code))
          << row.name << ": " << row.format;
      EXPECT_EQ(shown(memory_->take_output()), shown(row.bytes)) << row.name << ": " << row.format;
    }
  }

  std::unique_ptr<MemoryUnit> memory_;
};

// Inclusive at both ends: integers(1, 7) makes seven items.
std::vector<OutItem> integers(int from, int to) {
  std::vector<OutItem> items;
  for (int v = from; v <= to; ++v) items.push_back(i4(v));
  return items;
}

TEST_F(FormattedWrite, RecordsOfTheProgramsFormats) {
  // With seven items "(' ',3I4)" goes back to the start after each three, each new record starting
  // with its blank; with three items for 6F6.2 the record ends at the first F6.2 left without an
  // item; 1000.0 needs "1000.00", seven characters, so its six columns are asterisks.
  check({
      {"3I4, seven items: three records", "(' ',3I4)", integers(1, 7),
       records({"    1   2   3", "    4   5   6", "    7"})},
      {"3I4, two items", "(' ',3I4)", integers(1, 2), records({"    1   2"})},
      {"3I4, no items: the blank alone", "(' ',3I4)", {}, records({" "})},
      {"matred's six values through reversion", "(' ',3I4)", integers(1, 6),
       records({"    1   2   3", "    4   5   6"})},
      {"6F6.2, three items: the other repeats dropped",
       "(' ',6F6.2)",
       {r4(1.0f), r4(4.0f), r4(9.0f)},
       records({"   1.00  4.00  9.00"})},
      {"powtab's record of squares",
       "(' ',6F6.2)",
       {r4(1.0f), r4(4.0f), r4(9.0f), r4(16.0f), r4(25.0f), r4(36.0f)},
       records({"   1.00  4.00  9.00 16.00 25.00 36.00"})},
      {"6F6.2 of 1000.0 is asterisks", "(' ',6F6.2)", {r4(1000.0f)}, records({" ******"})},
  });
}

TEST_F(FormattedWrite, FinishingTheFormat) {
  // Reversion goes to the last first-level group with its count: "(' ',I1,2(I2,(I3)))" writes " 1
  // 2  3 4  5", then the group alone again, " 6  7 8  9", without the leading blank; "(I2,2/)"
  // ends its record and then two empty ones.
  check({
      {"literal after the last item is written", "(I3,' end')", {i4(5)}, records({"  5 end"})},
      {"a colon stops there", "(I3,:,' end')", {i4(5)}, records({"  5"})},
      {"reversion to the first-level group and its count", "(2(I2,1X),'|')", integers(1, 4),
       records({" 1  2 |", " 3  4 |"})},
      {"reversion to a first-level group with a nested group", "(' ',I1,2(I2,(I3)))",
       integers(1, 9), records({" 1 2  3 4  5", " 6  7 8  9"})},
      {"slash between items", "(I2/I2)", integers(1, 2), records({" 1", " 2"})},
      {"slash with a count", "(I2,2/)", {i4(1)}, records({" 1", "", ""})},
      {"empty format", "()", {}, records({""})},
      {"slash alone: two empty records", "(/)", {}, records({"", ""})},
      {"positioning at the end writes nothing", "(I2,3X)", {i4(1)}, records({" 1"})},
      {"a dollar sign keeps the record open", "(I3,$)", {i4(5)}, "  5"},
  });
}

TEST_F(FormattedWrite, MatchingAndFields) {
  // Rows with an error code show what was put before the mismatch: "(' ')" leaves its blank with
  // no record end. Z4 of 0x12345 keeps "2345", O with no width fills twelve columns for this
  // 4-byte item, 2P makes F8.3 of 1.5 "150.000" and -1P makes E11.3 ".015E+02".
  check({
      {"no data edit descriptor for an integer", "(' ')", {i4(1)}, " ", 18},
      {"F for an integer", "(F6.2)", {i4(1)}, "", 18},
      {"I for a real", "(I4)", {r4(1.0f)}, "", 17},
      {"L for an integer", "(L2)", {i4(1)}, "", 18},
      {"I for a logical", "(I2)", {l4(1)}, "", 19},
      {"I for a character item", "(I2)", {text("ab")}, "", 16},
      {"Q for a real", "(Q)", {r4(1.0f)}, "", 17},
      {"A with a 4-byte integer writes its bytes", "(A)", {i4(0x64636261)}, records({"abcd"})},
      {"I4 of 12345", "(I4)", {i4(12345)}, records({"****"})},
      {"F6.2 of 123456.0", "(F6.2)", {r4(123456.0f)}, records({"******"})},
      {"1- and 2-byte integers", "(2I7)", {i1(-128), i2(32767)}, records({"   -128  32767"})},
      {"minimum digits and sign", "(SP,I4.3,SS,I4)", {i4(7), i4(7)}, records({"+007   7"})},
      {"L", "(2L3)", {l4(1), l4(0)}, records({"  T  F"})},
      {"A shorter and longer than its field",
       "(A6,A3)",
       {text("abc"), text("abcdef")},
       records({"   abcabc"})},
      {"G by type",
       "(4G10.3)",
       {i4(5), l4(1), text("ab"), r4(1.5f)},
       records({"       005         T        ab  1.50    "})},
      {"G of a negative value", "(G10.3)", {r4(-1.5f)}, records({" -1.50    "})},
      {"scale factor",
       "(2P,F8.3,-1PE11.3)",
       {r4(1.5f), r4(1.5f)},
       records({" 150.000   .015E+02"})},
      {"D and ES", "(D10.3,ES10.2)", {r8(1.5), r8(1234.5)}, records({"  .150D+01  1.23E+03"})},
      {"complex: one descriptor per part", "(2F6.2)", {c8(1.0f, -2.0f)}, records({"  1.00 -2.00"})},
      {"Z, B, O",
       "(Z8,Z4,B8,O)",
       {i4(255), i4(0x12345), i1(5), i4(8)},
       records({"      FF2345     101          10"})},
      {"I600: asterisks wider than the edit buffer",
       "(I600.600)",
       {i4(1)},
       records({std::string(600, '*')})},
  });
}

TEST_F(FormattedWrite, Positioning) {
  // Columns count from 1 and a move left lets later text overwrite: "(I4,T1,I2,T8,I1)" writes
  // "1234", puts "56" over columns 1-2 and 7 at column 8, giving "5634   7".
  check({
      {"T to the right", "(T5,'x')", {}, records({"    x"})},
      {"T to the left", "(5X,'x',T2,'y')", {}, records({" y   x"})},
      {"T left then right", "(5X,'x',T2,'y',T10,'z')", {}, records({" y   x   z"})},
      {"TL overwrites", "('abc',TL2,'Z')", {}, records({"aZc"})},
      {"TR and X", "('a',TR2,'b',X,'c')", {}, records({"a  b c"})},
      {"fields after a move to the left",
       "(I4,T1,I2,T8,I1)",
       {i4(1234), i4(56), i4(7)},
       records({"5634   7"})},
  });
}

// A reversion target that holds no data edit descriptor ends the walk instead of
// looping; the waiting item fails its matching.
TEST_F(FormattedWrite, ReversionWithoutDataDescriptors) {
  // The record with the first item is written in every row; the slash group's two record ends show
  // as two empty records before the error, and the literal group's "x" is left without a record
  // end.
  check({
      {"group of X only", "(I5,(1X))", integers(1, 2), records({"    1"}), 18},
      {"group of a slash only", "(I5,(/))", integers(1, 2), records({"    1", "", ""}), 18},
      {"group of literals only: no reversion", "(I5,('x'))", integers(1, 2), "    1x", 18},
  });
}

// Groups repeated a million times a million, whose walks put nothing, end at once with the
// record that walking every repeat would give.
TEST_F(FormattedWrite, LongRepeatsThatPutNothing) {
  // Each group runs 10^12 times. After 'a' at column 100, each TL5,TR3 pair nets 2 left until TL5
  // stops at column 1; from then on every pair ends at column 4, so 'b' lands at column 4, then 1
  // and 2, then blanks up to column 99. TR2,TL1 nets one right, so 1000 repeats leave 1000 blanks
  // after "1". The 1X moves pass the column limit, so only "1" is put before CODE_RECORD_OVERFLOW.
  check({
      {"modes only", "(I1,1000000(1000000(BZ,SP)),I2)", integers(1, 2), records({"1+2"})},
      {"moves right beyond the column limit: record overflow",
       "(I1,1000000(1000000(1X)),T3,'a',I1)", integers(1, 2), "1", CODE_RECORD_OVERFLOW},
      {"empty literals before an item", "(2000000000(''),I5)", {i4(1)}, records({"    1"})},
      {"0H literals before an item", "(2000000000(0H),I5)", {i4(1)}, records({"    1"})},
      {"moves left stopping at column 1", "(T100,'a',1000000000(TL5,TR3),'b',I1,I1)",
       integers(1, 2), records({std::string("   b12").append(93, ' ') + "a"})},
      {"moves right by one column a walk", "(I1,1000(TR2,TL1),'a',I1)", integers(1, 2),
       records({std::string("1").append(1000, ' ') + "a2"})},
  });
}

// A format whose program passes 65535 bytes runs to its end; only a reversion too far
// back for the program to encode fails, with error 94.
TEST_F(FormattedWrite, LongFormats) {
  const std::string text(65529, 'a');
  std::string moves;  // 66000 bytes of program, no column of the record
  // The T1 after the moves takes the position back to column 1, so only the I2 fields appear in
  // the record.
  for (int i = 0; i < 33000; ++i) moves += "X,";
  // The first two rows differ only in their item count: one item ends at the record end, while a
  // second item needs reversion to the format start and fails with 94 after the first record's
  // bytes, with no record end.
  check({
      {"one item: the whole literal, then the record end",
       "(I5,'" + text + "')",
       {i4(1)},
       records({"    1" + text})},
      {"a second item needs the reversion", "(I5,'" + text + "')", integers(1, 2), "    1" + text,
       94},
      {"reversion to a group near the end", "(" + moves + "T1,(I2))", integers(1, 2),
       records({" 1", " 2"})},
      {"reversion to the start, too far back", "(" + moves + "T1,I2)", integers(1, 2), " 1", 94},
  });
}

// Columns and widths near the 32-bit range reach their column or overflow the record;
// a zero-width field that cannot be shown puts nothing but the blanks before it; G takes
// the item's type whatever its exponent letter.
TEST_F(FormattedWrite, ColumnsWidthsAndZeroWidthFields) {
  // T600000000 then TL599999998 lands at column 2, giving " x"; "(3X,2F0.0)" gives only its three
  // blanks, with one item or with two.
  check({
      {"far right, then back left", "(T600000000,TL599999998,'x')", {}, records({" x"})},
      {"moving right 2000000000 columns", "(2000000000(1X),I5)", {i4(1)}, "", CODE_RECORD_OVERFLOW},
      {"a width of 2147483647", "(B2147483647)", {i4(1)}, "", CODE_RECORD_OVERFLOW},
      {"a wide field after a far tab",
       "(T1000000000,I1000000000)",
       {i4(1)},
       "",
       CODE_RECORD_OVERFLOW},
      {"F0.2 that does not fit", "(F0.2)", {r4(1.0f)}, records({""})},
      {"blanks before a zero-width field", "(5X,F0.2)", {r4(1.0f)}, records({"     "})},
      {"I0.0 of 0 likewise", "(5X,I0.0)", {i4(0)}, records({"     "})},
      {"zero-width fields after a move to the left",
       "('abc',TL1,2F0.1)",
       {r4(1.0f), r4(1.0f)},
       records({"abc"})},
      {"one zero-width field after X", "(3X,2F0.0)", {r4(1.0f)}, records({"   "})},
      {"two zero-width fields after X", "(3X,2F0.0)", {r4(1.0f), r4(1.0f)}, records({"   "})},
      {"G with exponent letter D for an integer", "(G10.3D3)", {i4(5)}, records({"       005"})},
      {"G with exponent letter D for a logical", "(G4.1D3)", {l4(1)}, records({"   T"})},
  });
}

TEST_F(FormattedWrite, EmptyLiteralsRepeatedAMillionTimesAMillionEndAtOnce) {
  // The 10-second bound fails any walk that visits the 10^12 repeats one at a time.
  const auto start = std::chrono::steady_clock::now();
  check({{"no items", "(1000000(1000000('')))", {}, records({""})}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(FormattedWrite, RunTimeValues) {
  const int32_t values[] = {3, 6, 2};
  // values points at a local array that outlives both checks; TearDown resets format_walk_state
  // after the test.
  format_walk_state.values = values;
  format_walk_state.value_count = 3;
  // Each ^ takes the next supplied value in order, the count 3 and then the width 6, so "(^I^)"
  // writes like 3I6.
  check({
      {"^ for count and width", "(^I^)", integers(1, 3), records({"     1     2     3"})},
  });
  // With only one value the width has none to take, so the statement fails with 94 before anything
  // is put.
  format_walk_state.value_count = 1;
  check({{"a value not supplied", "(^I^)", integers(1, 1), "", 94}});
}

// A file with column-one carriage control: the first literal or field of each WRITE
// gives up its first character.
TEST_F(FormattedWrite, ColumnOneCarriageControlOnFiles) {
  // The assignment replaces all of xflags with X_COLUMN_ONE.
  memory_->unit()->xflags = X_COLUMN_ONE;
  // The "0" row puts an empty line ahead of "abc"; only the first record gives up its control
  // character, so "0b" stays whole in the second record; F6.2 of 1.0 is "  1.00", whose 1 becomes
  // the control character while its blanks stay; T2 counts from "abc", so x replaces b.
  check({
      {"blank", "(' abc')", {}, records({"abc"})},
      {"0: an empty line first", "('0abc')", {}, "\r\nabc\r\n"},
      {"1: a new page first", "('1abc')", {}, "\f\r \rabc\r\n"},
      {"only the statement's first record", "('0a'/'0b')", {}, "\r\na\r\n0b\r\n"},
      {"a field keeps its leading blanks", "(F6.2)", {r4(1.0f)}, "\f\r \r  .00\r\n"},
      {"later columns count from the record text", "('0abc',T2,'x')", {}, "\r\naxc\r\n"},
  });
  // "+" overprints the record before it.
  ASSERT_EQ(formatted_write(MemoryUnit::NUMBER, "(' x')", {}), 0);
  // The first record's CR LF never appears: the bytes show "x", a bare CR and then "abc".
  ASSERT_EQ(formatted_write(MemoryUnit::NUMBER, "('+abc')", {}), 0);
  EXPECT_EQ(shown(memory_->take_output()), shown("x\rabc\r\n"));
}

TEST_F(FormattedWrite, NonadvancingRecordStaysOpen) {
  // The NO advance leaves "  5" open, so the next, advancing WRITE continues that record and ends
  // it.
  ASSERT_EQ(formatted_write(MemoryUnit::NUMBER, "(I3)", {i4(5)}, "NO"), 0);
  ASSERT_EQ(formatted_write(MemoryUnit::NUMBER, "(I3)", {i4(6)}), 0);
  EXPECT_EQ(shown(memory_->take_output()), shown("  5  6\r\n"));
  // Reversion in a nonadvancing WRITE still ends its records.
  ASSERT_EQ(formatted_write(MemoryUnit::NUMBER, "(I3)", integers(1, 2), "NO"), 0);
  // Reversion ends the first record with CR LF while the last one stays open.
  EXPECT_EQ(shown(memory_->take_output()), shown("  1\r\n  2"));
  // Its slashes end no record, however many (a billion of them once took minutes).
  for (const char* format : {"(I3,1000000000/,I3)", "(I3,100000(3/100000(3/)),I3)"}) {
    // Neither format's slashes end a record, so both write the same "  1  2".
    ASSERT_EQ(formatted_write(MemoryUnit::NUMBER, format, integers(1, 2), "NO"), 0) << format;
    EXPECT_EQ(shown(memory_->take_output()), shown("  1  2")) << format;
  }
}

// Random F, E, G, ES, EN, D and I fields through a formatted WRITE give exactly what the
// editors give, right-justified in w columns, or w asterisks.
TEST_F(FormattedWrite, RandomFieldsAgreeWithTheEditors) {
  // One descriptor kind: its letters, its descriptor code and subkind, and the two limits on its
  // parameters.
  struct Form {
    const char* letters;
    uint8_t code;
    uint8_t sub;
    bool d_within_w;  // EN, ES and I.m need d <= w
    bool exponent;    // may take Ee
  };
  const Form forms[] = {
      {"F", DESC_F, NO_SUB_KIND, false, false},  {"E", DESC_E, NO_SUB_KIND, false, true},
      {"G", DESC_G, NO_SUB_KIND, false, true},   {"D", DESC_D, NO_SUB_KIND, false, false},
      {"ES", DESC_EXTENDED, SUB_ES, true, true}, {"EN", DESC_EXTENDED, SUB_EN, true, true},
      {"I", DESC_I, NO_SUB_KIND, true, false},
  };
  // A fixed seed makes the 3000 cases the same on every run, so a failure reproduces.
  std::mt19937 rng(20240611);
  // Both bounds are inclusive.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const float specials[] = {0.0f,   -0.0f,   1.0f,
                            0.5f,   9.9996f, 123456.0f,
                            1e-30f, 3.4e38f, std::numeric_limits<float>::infinity()};
  for (int i = 0; i < 3000; ++i) {
    const Form& form = forms[pick(0, 6)];
    const bool integer = form.code == DESC_I;
    const int w = pick(1, 24);
    // For forms with d_within_w, d is capped at w.
    const int d = form.d_within_w ? std::min(pick(0, 9), w) : pick(0, 9);
    const bool plus = pick(0, 3) == 0;
    // The descriptor handed to the editors is built alongside descriptor_text, which gives the
    // same field to the formatted WRITE; e and k are set on both when chosen below.
    EditDescriptor desc{0, w, d, 2, 0, static_cast<uint8_t>(plus), form.code, form.sub};
    std::string descriptor_text = form.letters + std::to_string(w) + "." + std::to_string(d);
    if (form.exponent && pick(0, 1) == 1) {
      desc.e = pick(1, 4);
      descriptor_text += 'E';
      descriptor_text += std::to_string(desc.e);
    }
    // A scale factor goes only on the real forms, ahead of the descriptor, as in "2P,E10.3".
    if (!integer && pick(0, 1) == 1) {
      desc.k = pick(-2, 3);
      descriptor_text = std::to_string(desc.k) + "P," + descriptor_text;
    }
    // SP goes first when chosen; plus also went into desc above.
    const std::string format = std::string("(") + (plus ? "SP," : "") + descriptor_text + ")";

    char expected_text[EDIT_BUFFER_SIZE];
    int32_t n;
    OutItem item;
    if (integer) {
      // Shifting right by 0 to 31 bits spreads magnitudes from the whole 32-bit range down to 0 or
      // -1.
      const int32_t v = static_cast<int32_t>(rng()) >> pick(0, 31);
      n = edit_integer(v, desc, expected_text);
      item = i4(v);
    } else if (pick(0, 1) == 0) {
      // One value in ten comes from specials; the rest take a fraction in [0, 1) scaled by 2 to a
      // power from -40 to 40.
      float v = pick(0, 9) == 0
                    ? specials[pick(0, 8)]
                    : std::ldexp(static_cast<float>(rng()) / 4294967296.0f, pick(-40, 40));
      if (pick(0, 1) == 1) v = -v;
      n = edit_real(desc, &v, static_cast<int32_t>(IoType::Real4), expected_text);
      item = r4(v);
    } else {
      // Doubles reach 2 to the power -300 through 300 and take no specials.
      double v = std::ldexp(static_cast<double>(rng()) / 4294967296.0, pick(-300, 300));
      if (pick(0, 1) == 1) v = -v;
      n = edit_real(desc, &v, static_cast<int32_t>(IoType::Real8), expected_text);
      item = r8(v);
    }
    // The field is w asterisks when the editor answers EDIT_TOO_LONG or more than w characters,
    // else its text right-justified: n = 4 with w = 6 gives two blanks and the four characters.
    const std::string field = n == EDIT_TOO_LONG || n > w
                                  ? std::string(static_cast<size_t>(w), '*')
                                  : blanks(w - n) + std::string(expected_text, n);
    ASSERT_EQ(formatted_write(MemoryUnit::NUMBER, format, {item}), 0) << format;
    // Each case must leave exactly one record, the field and CR LF.
    ASSERT_EQ(memory_->take_output(), field + "\r\n") << format;
  }
}

// A console record longer than the console buffer is written in pieces as the buffer
// fills: 300 characters as 131 (the first loses its control character), 132 and 36.
TEST_F(FormattedWrite, LongConsoleRecordInThreePieces) {
  // The handle table is set up first, so the socket is entered into a fresh table.
  ASSERT_TRUE(handles_init());
  int fds[2];
  // A datagram socket keeps each write as its own message, so each recv below gives back one piece
  // as it was written.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
  Unit* console = memory_->unit();
  // The memory unit is made a column-one terminal whose record buffer is CONSOLE_BUFFER_SIZE and
  // whose handle is one end of the socket.
  console->kind = KIND_TERMINAL;
  console->xflags = X_COLUMN_ONE;
  console->record_capacity = CONSOLE_BUFFER_SIZE;
  console->handle = handle_enter(fds[0]);
  console->flags = 0;
  // 300 characters: the leading blank is the control character, so 299 arrive, 131 + 132 + 36.
  const std::string record = std::string(" ").append(299, 'x');
  ASSERT_EQ(formatted_write(MemoryUnit::NUMBER, "(A)", {text(record)}), 0);
  std::vector<size_t> pieces;
  std::string shown_bytes;
  char buffer[512];
  ssize_t n;
  // MSG_DONTWAIT ends the loop once no message waits, instead of blocking.
  while ((n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    pieces.push_back(static_cast<size_t>(n));
    shown_bytes.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(pieces, (std::vector<size_t>{131, 132, 36}));
  EXPECT_EQ(shown_bytes, record.substr(1));
  // The socket handle is closed, the unit is left with no handle and the table is set up again for
  // later tests.
  file_close(console->handle);
  close(fds[1]);
  console->handle = -1;
  handles_init();
}

}  // namespace
}  // namespace rtlib
