// Reductions called by a program between the item calls of a WRITE: the results on the
// console, and the reports of a bad DIM or a result that cannot be allocated, which carry
// no statement text even though a WRITE is being built, and end the program with status 1
// after the exit routine has ended the console line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "harness/runner.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

const std::string STARTED = "started\r\n";

// A list-directed integer: right-justified in 11 columns.
std::string integer(int v) {
  const std::string digits = std::to_string(v);
  return std::string(11 - digits.size(), ' ') + digits;
}

// The console record of the operation's name followed by the result's elements.
std::string record(const std::string& name, std::initializer_list<int> values) {
  std::string text = name;
  const char* separator = "";
  for (int v : values) {
    text += separator;
    text += integer(v);
    separator = " ";
  }
  return text + "\r\n";
}

// A report without statement context: no statement text, no unit name.
std::string report(const char* number, const std::string& message) {
  return std::string("\r\nrun-time error ") + number + "\r\n- " + message + "\r\n";
}

TEST(ReductionsEndToEnd, ResultsAndReports) {
  const Case cases[] = {
      {"column sums", {"sum", "1"}, "", STARTED + record("sum", {5, 7, 9}), "", 0},
      {"row sums", {"sum", "2"}, "", STARTED + record("sum", {6, 15}), "", 0},
      {"column products", {"product", "1"}, "", STARTED + record("product", {4, 10, 18}), "", 0},
      {"row products", {"product", "2"}, "", STARTED + record("product", {6, 120}), "", 0},
      {"SUM with DIM 0",
       {"sum", "0"},
       "",
       STARTED,
       report("F6742", "SUM: DIM argument 0 is less than 1"),
       1},
      {"SUM with DIM rank + 1",
       {"sum", "3"},
       "",
       STARTED,
       report("F6739", "SUM: DIM argument 3 is greater than rank 2"),
       1},
      {"PRODUCT with DIM 0",
       {"product", "0"},
       "",
       STARTED,
       report("F6737", "PRODUCT: DIM argument 0 is less than 1"),
       1},
      {"PRODUCT with a negative DIM",
       {"product", "-5"},
       "",
       STARTED,
       report("F6737", "PRODUCT: DIM argument -5 is less than 1"),
       1},
      {"PRODUCT with DIM rank + 1",
       {"product", "3"},
       "",
       STARTED,
       report("F6738", "PRODUCT: DIM argument 3 is greater than rank 2"),
       1},
      // A descriptor holds seven dimensions: a rank of 8 is refused, never walked.
      {"rank beyond seven",
       {"sum", "2", "rank8"},
       "",
       STARTED,
       report("F6739", "SUM: DIM argument 2 is greater than rank 8"),
       1},
      {"result extents beyond 64 bits",
       {"sum", "4", "overflow"},
       "",
       STARTED,
       report("F6763", message_text(178)),
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case(test_program_path("reductions"), c), "") << c.name;
  }
}

TEST(ReductionsEndToEnd, ResultTooLargeToAllocate) {
  const Case c{
      "2**50 bytes", {"sum", "3", "huge"}, "", STARTED, report("F6763", message_text(178)), 1};
  // Under the address sanitizer a failed allocation answers a null pointer, as the C
  // library's does, and the sanitizer's warning about it goes to a file of the run
  // directory instead of standard error.
  std::string sanitizer_options = "allocator_may_return_null=1:log_path=sanitizer";
  if (const char* options = std::getenv("ASAN_OPTIONS")) {
    sanitizer_options = std::string(options) + ":" + sanitizer_options;
  }
  RunOptions options;
  options.env = {{"ASAN_OPTIONS", sanitizer_options}};
  EXPECT_EQ(run_case(test_program_path("reductions"), c, options), "");
}

}  // namespace
}  // namespace rtlib::test
