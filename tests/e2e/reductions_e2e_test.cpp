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
    text += separator + integer(v);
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
      {"result too large to allocate",
       {"sum", "3", "huge"},
       "",
       STARTED,
       report("F6763", message_text(178)),
       1},
  };
  // The sanitizer's allocator answers a failed allocation as the C library's does.
  std::string sanitizer_options = "allocator_may_return_null=1";
  if (const char* options = std::getenv("ASAN_OPTIONS")) {
    sanitizer_options = std::string(options) + ":" + sanitizer_options;
  }
  RunOptions options;
  options.env = {{"ASAN_OPTIONS", sanitizer_options}};
  for (const Case& c : cases) {
    EXPECT_EQ(run_case(test_program_path("reductions"), c, options), "") << c.name;
  }
}

}  // namespace
}  // namespace rtlib::test
