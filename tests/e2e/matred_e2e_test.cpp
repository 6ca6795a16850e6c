// matred end to end: what a person types and sees, through pipes and on a terminal.
//
// The Matred tests end before the matrix is printed (the five records shown before any
// input, and the input errors). The MatredFormatted tests go through the formatted WRITE
// of the matrix and the reductions after it: the matrix records, sums and products, a
// slash, fields too narrow for their value, a wrapped product, and the blocks still in use
// at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <sstream>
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
    line += separator + std::string(11 - digits.size(), ' ') + digits;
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

// valgrind's loss records (the blocks in use at exit, each with where it was allocated),
// split into the result arrays of the reductions and the others.
struct HeapAtExit {
  int result_blocks = 0;
  long result_bytes = 0;
  std::string others;  // the other loss records as valgrind gave them
};

HeapAtExit read_loss_records(const std::string& log) {
  HeapAtExit heap;
  std::istringstream lines(log);
  std::string line, record;
  bool in_record = false;
  // Each line starts with "==pid== "; a record is a header line and its stack, then an
  // empty line.
  const auto finish = [&] {
    if (!in_record) return;
    long bytes = 0;
    int blocks = 0;
    std::sscanf(record.c_str(), "%ld bytes in %d blocks", &bytes, &blocks);
    if (record.find("allocate_result_array") != std::string::npos) {
      heap.result_blocks += blocks;
      heap.result_bytes += bytes;
    } else {
      heap.others += record;
    }
    in_record = false;
  };
  while (std::getline(lines, line)) {
    const size_t mark = line.find("== ");
    const std::string text = mark == std::string::npos ? "" : line.substr(mark + 3);
    if (text.find(" in loss record ") != std::string::npos) {
      finish();
      in_record = true;
      record.clear();
    } else if (text.empty()) {
      finish();
    }
    if (in_record) record += text + "\n";
  }
  finish();
  return heap;
}

// The result arrays are never released; nothing else may still be in use when the
// process ends. Counted by valgrind, which sees the heap even after _exit.
TEST(MatredFormatted, OnlyTheResultArraysStayInUseAtExit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#endif
  const std::string valgrind = "/usr/bin/valgrind";
  if (!std::filesystem::exists(valgrind)) GTEST_SKIP() << "valgrind is not installed";
  RunOptions options;
  options.args = {"--leak-check=full", "--show-leak-kinds=all", "--log-file=heap.log",
                  program_path("matred")};
  options.stdin_bytes = "1 2 3 4 5 6\n";
  options.timeout = Millis{60000};
  const RunResult r = run_program(valgrind, options);
  ASSERT_TRUE(r.exited(0)) << r.describe();
  ASSERT_EQ(r.files.count("heap.log"), 1u) << r.describe();
  const HeapAtExit heap = read_loss_records(r.files.at("heap.log"));
  // Column sums (3), row sums (2), column products (3), row products (2): 4 bytes each.
  EXPECT_EQ(heap.result_blocks, 4);
  EXPECT_EQ(heap.result_bytes, 40);
  EXPECT_EQ(heap.others, "") << "other blocks in use at exit";
}

}  // namespace
}  // namespace rtlib::test
