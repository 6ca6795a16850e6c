// The four programs under valgrind's memcheck, through transcripts that end normally and
// transcripts that fail (bad input, end of input, a file that cannot be written): no
// memory error, and nothing in use at exit but the result arrays of the reductions, which
// matred never releases. The floating-point cases are left out: they need the hardware
// traps, which valgrind does not deliver. The programs run as linked dynamically, since
// valgrind sees the heap of such a program only.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness/runner.h"

namespace rtlib::test {
namespace {

// valgrind's account of a run: its error count and the loss records (the blocks in use
// at exit, each with where it was allocated), split into the result arrays of the
// reductions and the others.
struct MemcheckLog {
  int errors = -1;
  int result_blocks = 0;
  long result_bytes = 0;
  std::string others;  // the other loss records as valgrind gave them
};

MemcheckLog read_valgrind_log(const std::string& log) {
  MemcheckLog m;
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
      m.result_blocks += blocks;
      m.result_bytes += bytes;
    } else {
      m.others += record;
    }
    in_record = false;
  };
  while (std::getline(lines, line)) {
    const size_t mark = line.find("== ");
    const std::string text = mark == std::string::npos ? "" : line.substr(mark + 3);
    std::sscanf(text.c_str(), "ERROR SUMMARY: %d errors", &m.errors);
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
  return m;
}

struct Transcript {
  const char* name;
  const char* program;
  std::string stdin_bytes;
  int status;
  int result_blocks = 0;  // result arrays still in use at exit
  long result_bytes = 0;
  std::vector<InputFile> files = {};
};

const InputFile READ_ONLY_OUTPUT{"izlaz.dat", "old\r\n", true};
// matred's result arrays: column sums (3), row sums (2), column products (3), row products
// (2), 4 bytes each.
const Transcript TRANSCRIPTS[] = {
    {"powtab", "powtab", "1 2 3 4 5 6\n", 0},
    {"powtab, a slash", "powtab", "/\n", 0},
    {"powtab, end of input", "powtab", "1 2\n", 1},
    {"powtab, letters", "powtab", "1 x\n", 1},
    {"powtab, a read-only output file", "powtab", "1 2 3 4 5 6\n", 1, 0, 0, {READ_ONLY_OUTPUT}},
    {"matred", "matred", "1 2 3 4 5 6\n", 0, 4, 40},
    {"matred, end of input", "matred", "1 2 3\n", 1},
    {"matred, letters", "matred", "1 2 x 4 5 6\n", 1},
    {"sortvec", "sortvec", "3\n2.5\n-1\n7\n", 0},
    {"sortvec, end of input", "sortvec", "2\n1\n", 1},
    {"sortvec, letters", "sortvec", "abc\n", 1},
    {"avgvec", "avgvec", "4\n1\n2\n3\n4\n", 0},
    {"avgvec, letters", "avgvec", "4\n1\nx\n", 1},
    {"avgvec, end of input", "avgvec", "3\n1\n", 1},
};

// One valgrind session per transcript, each a test of its own so that the sessions run in
// parallel.
class Memcheck : public ::testing::TestWithParam<Transcript> {};

TEST_P(Memcheck, ProgramEndsWithoutErrorsOrLeaks) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#endif
  const std::string valgrind = "/usr/bin/valgrind";
  if (!std::filesystem::exists(valgrind)) GTEST_SKIP() << "valgrind is not installed";
  const Transcript& t = GetParam();
  RunOptions options;
  options.args = {"--leak-check=full", "--show-leak-kinds=all", "--log-file=valgrind.log",
                  test_program_path(std::string(t.program) + "_dynamic")};
  options.stdin_bytes = t.stdin_bytes;
  options.files = t.files;
  options.timeout = Millis{60000};
  const RunResult r = run_program(valgrind, options);
  ASSERT_TRUE(r.exited(t.status)) << t.name << "\n" << r.describe();
  ASSERT_EQ(r.files.count("valgrind.log"), 1u) << t.name << "\n" << r.describe();
  const MemcheckLog m = read_valgrind_log(r.files.at("valgrind.log"));
  EXPECT_EQ(m.errors, 0) << t.name << "\n" << r.files.at("valgrind.log");
  EXPECT_EQ(m.result_blocks, t.result_blocks) << t.name;
  EXPECT_EQ(m.result_bytes, t.result_bytes) << t.name;
  EXPECT_EQ(m.others, "") << t.name << ": other blocks in use at exit";
}

INSTANTIATE_TEST_SUITE_P(Programs, Memcheck, ::testing::ValuesIn(TRANSCRIPTS),
                         [](const ::testing::TestParamInfo<Transcript>& info) {
                           std::string name;  // "powtab, a slash" -> powtab_a_slash
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) {
                               name += *c;
                             } else if (name.back() != '_') {
                               name += '_';
                             }
                           }
                           return name;
                         });

}  // namespace
}  // namespace rtlib::test
