// Statements that fail at their begin call, run as a program runs them (tp_begin_failures):
// a READ, or a WRITE nested inside another WRITE, whose unit number or advance keyword is
// refused; as the program's first statement or after an earlier one. With the status
// asked for, the items and the end of the failed statement change nothing and return the
// begin's status, the enclosing WRITE writes exactly its own record, and the next READ
// and WRITE work as usual. Without it, the error is reported and the program ends.
#include <gtest/gtest.h>

#include <string>

#include "harness/runner.h"
#include "rtlib/io/statement_builder.h"
#include "rtlib/services/errors.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

struct Cause {
  const char* name;  // the program's CAUSE argument
  int32_t code;
  bool read_only;
};

TEST(BeginFailures, ItemsAndEndReturnTheBeginStatusAndChangeNothing) {
  const Cause causes[] = {
      {"unit", 40, false},
      {"advance", 116, false},
      {"size", 215, true},
  };
  for (const Cause& cause : causes) {
    const std::string status = std::to_string(error_number(cause.code));
    const std::string report =
        "\r\nrun-time error F" + status + "\r\n- " + message_text(cause.code) + "\r\n";
    for (const char* where : {"read", "nested"}) {
      const bool read = std::string(where) == "read";
      if (cause.read_only && !read) continue;
      for (const bool asked : {true, false}) {
        for (const bool after : {false, true}) {
          std::vector<std::string> args = {cause.name, where};
          if (asked) args.push_back("status");
          if (after) args.push_back("after");
          const std::string earlier = after ? "earlier\r\n" : "";
          // Output items always answer 0; input items and ends answer the statement status.
          const std::string items = read ? status + "," + status : "0,0";
          const std::string shown =
              read ? earlier + "begin=" + status + " items=" + items + " end=" + status +
                         " v=7 text=[...] size=5 next=42\r\n"
                   : earlier + "outer          1after          2\r\nbegin=" + status +
                         " items=" + items + " end=" + status +
                         " outer=0 v=7 text=[...] size=5 next=42\r\n";
          std::string name = std::string(cause.name) + " " + where;
          for (size_t a = 2; a < args.size(); ++a) name += " " + args[a];
          const Case c = asked ? Case{name.c_str(), args, "42\n", shown, "", 0}
                               : Case{name.c_str(), args, "42\n", earlier, report, 1};
          EXPECT_EQ(run_case(test_program_path("begin_failures"), c), "") << name;
        }
      }
    }
  }
}

// Statements begun between the item calls of a READ, and a READ begun inside a WRITE
// (tp_inside_statements): refused with their own error, so that the READ goes on with its
// unit and its values exactly as without them, and the WRITE writes exactly its record.
TEST(BeginFailures, StatementsInsideAReadAreRefused) {
  const std::string status = std::to_string(error_number(CODE_STATEMENT_INSIDE));
  const std::string report =
      "\r\nrun-time error F" + status + "\r\n- " + message_text(CODE_STATEMENT_INSIDE) + "\r\n";
  struct Row {
    const char* scenario;
    std::string inner;   // what the refused statement's calls answer
    std::string before;  // the console output before the refused statement
    std::string values;  // a= b= next= afterwards
  };
  const Row rows[] = {
      {"write-in-read", status + ",0," + status, "", "a=1 b=2 next=3"},
      {"read-in-write", status + "," + status + "," + status, "", "a=0 b=0 next=1"},
      {"open-in-read", status, "", "a=1 b=2 next=3"},
      {"close-in-read", status, "", "a=1 b=2 next=3"},
  };
  for (const Row& row : rows) {
    const std::string outer =
        std::string(row.scenario) == "read-in-write" ? "outer          1after          2\r\n" : "";
    const Case asked{row.scenario, {row.scenario, "status"},
                     "1 2\n3\n",   outer + "inner=" + row.inner + " " + row.values + "\r\n",
                     "",           0};
    EXPECT_EQ(run_case(test_program_path("inside_statements"), asked), "") << row.scenario;
    const Case reported{row.scenario, {row.scenario}, "1 2\n3\n", "", report, 1};
    EXPECT_EQ(run_case(test_program_path("inside_statements"), reported), "") << row.scenario;
  }
}

// A READ refused inside a WRITE whose end call the program forgets: the WRITE's own end
// call finds it. The WRITE did not ask for its status, so the failure is reported rather
// than its output lost in silence.
TEST(BeginFailures, ForgottenEndOfARefusedReadIsReportedByTheWrite) {
  const std::string report = "\r\nrun-time error F" +
                             std::to_string(error_number(CODE_STATEMENT_INSIDE)) + "\r\n- " +
                             message_text(CODE_STATEMENT_INSIDE) + "\r\n";
  const Case c{"unended", {"read-in-write-unended", "status"}, "1 2\n3\n", "", report, 1};
  EXPECT_EQ(run_case(test_program_path("inside_statements"), c), "");
}

// An item or end call with no statement of its direction under way (no begin call before
// it, or one end too many) is reported and ends the program, after what came before it.
TEST(BeginFailures, CallsWithoutTheirBeginAreReported) {
  const std::string report = "\r\nrun-time error F" +
                             std::to_string(error_number(CODE_CALL_OUT_OF_ORDER)) + "\r\n- " +
                             message_text(CODE_CALL_OUT_OF_ORDER) + "\r\n";
  for (const char* call :
       {"read-end-alone", "write-end-alone", "in-item-alone", "out-item-alone"}) {
    const Case c{call, {call}, "1\n", "          1\r\n", report, 1};
    EXPECT_EQ(run_case(test_program_path("inside_statements"), c), "") << call;
  }
}

}  // namespace
}  // namespace rtlib::test
