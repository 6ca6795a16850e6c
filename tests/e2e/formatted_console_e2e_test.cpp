// Formatted WRITEs on the console, through pipes (two console units) and under a terminal
// (one): every record, also one started by "/" or by reversion, has its first character
// taken as carriage control; a prompt ended by "$" or a backslash leaves the typed input
// on its line; an empty record is an empty line; a WRITE whose error was caught leaves
// nothing in front of the next record.
#include <gtest/gtest.h>

#include <string>

#include "harness/runner.h"

namespace rtlib::test {
namespace {

TEST(FormattedConsole, RecordsOnTheScreen) {
  const Case cases[] = {
      {"matred's matrix through reversion",
       {"matred"},
       "",
       "   1   2   3\r\n   4   5   6\r\n",
       "",
       0},
      {"a record of 300 characters on one line",
       {"long"},
       "",
       std::string(299, 'x') + "\r\n",
       "",
       0},
      {"records started by a slash", {"slashes"}, "", "a\r\nb\r\n\r\nc\r\n", "", 0},
      {"a prompt ended by a dollar sign", {"dollar"}, "5\n", "prompt: got  5\r\n", "", 0},
      {"a prompt ended by a backslash", {"backslash"}, "5\n", "prompt: got  5\r\n", "", 0},
      {"two prompts",
       {"dollar", "backslash"},
       "5\n6\n",
       "prompt: got  5\r\nprompt: got  6\r\n",
       "",
       0},
      {"an empty record is an empty line", {"empty"}, "", "\r\nx\r\n", "", 0},
      {"a caught error leaves nothing of its record",
       {"caught"},
       "",
       "before\r\nnext  6206\r\n",
       "",
       0},
      {"the line of a failed long record is ended",
       {"caught_long"},
       "",
       std::string(263, 'x') + "\r\nnext  6206\r\n",
       "",
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case(test_program_path("formatted_console"), c), "") << c.name;
    EXPECT_EQ(run_case_in_terminal(test_program_path("formatted_console"), c), "") << c.name;
  }
}

}  // namespace
}  // namespace rtlib::test
