// Statements that fail at their begin call, run as a program runs them (tp_begin_failures):
// a READ, or a WRITE nested inside another WRITE, whose unit number or advance keyword is
// refused; as the program's first statement or after an earlier one. With the status
// asked for, the items and the end of the failed statement change nothing and return the
// begin's status, the enclosing WRITE writes exactly its own record, and the next READ
// and WRITE work as usual. Without it, the error is reported and the program ends.
#include <gtest/gtest.h>

#include <string>

#include "harness/runner.h"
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

}  // namespace
}  // namespace rtlib::test
