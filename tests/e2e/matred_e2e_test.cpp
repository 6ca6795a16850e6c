// matred end to end: what a person types and sees, through pipes and on a terminal.
//
// The Matred tests end before the matrix is printed (the five records shown before any
// input, and the input errors). The MatredFormatted tests go through the formatted WRITE
// of the matrix and the reductions after it: the matrix records, sums and products, a
// slash, fields too narrow for their value, a wrapped product. The blocks still in use at
// exit are counted in memcheck_e2e_test.cpp.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "harness/runner.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

// A list-directed record on the console (its leading blank not shown): the text, then
// each integer right-justified in 11 columns, a blank between integers.
std::string record(const std::string& text, std::initializer_list<int> values) {
  std::string line = text;
  const char* separator = "";
  for (int v : values) {
    const std::string digits = std::to_string(v);
    line += separator;
    line.append(11 - digits.size(), ' ');
    line += digits;
    separator = " ";
  }
  return line + "\r\n";
}

// The five records shown before any input.
const std::string HEAD =
    record("", {2}) + record("", {2, 3}) + record("", {2, 2, 2}) + record("", {8}) + "b\r\n";
const std::string STARS = "*********************\r\n";

std::string report(const char* number, int32_t code) {
  return std::string("\r\nrun-time error ") + number + ": READ(CON)\r\n- " + message_text(code) +
         "\r\n";
}

// The whole output of a run whose input gave the matrix: the two matrix records (three
// 4-column fields each, as shown on the console) and the four results.
struct Results {
  const char* row1;
  const char* row2;
  std::initializer_list<int> column_sums, row_sums, column_products, row_products;
};

std::string transcript(const Results& r) {
  return HEAD + STARS + "b (red po red)\r\n" + r.row1 + "\r\n" + r.row2 + "\r\n" +
         record("suma po kolonama = ", r.column_sums) + record("suma po vrstama = ", r.row_sums) +
         STARS + record("proizvod po kolonama = ", r.column_products) +
         record("proizvod po vrstama = ", r.row_products);
}

const Results ONE_TO_SIX = {"   1   2   3", "   4   5   6", {5, 7, 9},
                            {6, 15},        {4, 10, 18},    {6, 120}};

// ---- up to the matrix: no formatted record is needed ----

TEST(Matred, InputErrors) {
  const Case cases[] = {
      {"end of input before any value", {}, "", HEAD, report("F6501", 73), 1},
      {"end of input after three values", {}, "1 2 3\n", HEAD, report("F6501", 73), 1},
      {"letters for a value", {}, "1 2 x 4 5 6\n", HEAD, report("F6101", 5), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case(program_path("matred"), c), "") << c.name;
  }
}

TEST(Matred, InputErrorsOnATerminal) {
  // One console unit serves both directions on a terminal: the line end that the READ
  // wrote stays pending until the READ finishes a record, so an error in the first line
  // leaves it pending and the exit routine ends the line again after the report.
  const Case cases[] = {
      {"Ctrl-D before any value", {}, "\x04", HEAD + "\r\n", report("F6501", 73), 1},
      {"letters for a value", {}, "1 2 x 4 5 6\n", HEAD + "\r\n", report("F6101", 5), 1},
      {"Ctrl-Z line after a line of two values", {}, "1 2\n\x1a\n", HEAD, report("F6501", 73), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case_in_terminal(program_path("matred"), c), "") << c.name;
  }
}

// The five records are on the screen before anything is typed.
TEST(Matred, FirstRecordsBeforeAnyInput) {
  TerminalOptions options;
  options.separate_stderr = true;
  TerminalSession session(program_path("matred"), options);
  ASSERT_TRUE(session.wait_for(HEAD)) << printable(session.output());
  session.type("\x04");
  const RunResult r = session.finish();
  EXPECT_TRUE(r.exited(1)) << r.describe();
  EXPECT_EQ(printable(r.stdout_bytes), printable(HEAD + "\r\n"));
}

// ---- through the formatted record of the matrix ----

TEST(MatredFormatted, Transcripts) {
  const Case cases[] = {
      {"one line", {}, "1 2 3 4 5 6\n", transcript(ONE_TO_SIX), "", 0},
      {"six lines", {}, "1\n2\n3\n4\n5\n6\n", transcript(ONE_TO_SIX), "", 0},
      {"a slash leaves the rest 0",
       {},
       "1 2 3 4 /\n",
       transcript({"   1   2   3", "   4   0   0", {5, 2, 3}, {6, 4}, {4, 0, 0}, {6, 0}}),
       "",
       0},
      {"values too wide for four columns",
       {},
       "1 -1000 3 4 12345 6\n",
       transcript({"   1****   3",
                   "   4****   6",
                   {5, 11345, 9},
                   {-996, 12355},
                   {4, -12345000, 18},
                   {-3000, 296280}}),
       "",
       0},
      // 2000 * 3000 * 4000 = 24000000000, which is -1769803776 modulo 2**32.
      {"row product beyond 32 bits",
       {},
       "2000 3000 4000 1 1 1\n",
       transcript({"200030004000",
                   "   1   1   1",
                   {2001, 3001, 4001},
                   {9000, 3},
                   {2000, 3000, 4000},
                   {-1769803776, 1}}),
       "",
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case(program_path("matred"), c), "") << c.name;
  }
}

TEST(MatredFormatted, OnATerminal) {
  const Case cases[] = {
      {"one line", {}, "1 2 3 4 5 6\n", transcript(ONE_TO_SIX), "", 0},
      {"six lines", {}, "1\n2\n3\n4\n5\n6\n", transcript(ONE_TO_SIX), "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case_in_terminal(program_path("matred"), c), "") << c.name;
  }
}

}  // namespace
}  // namespace rtlib::test
