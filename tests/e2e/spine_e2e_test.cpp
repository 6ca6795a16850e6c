// Start-up and shutdown seen from outside: statuses, bytes, the console units that
// start-up makes on a terminal and on pipes, and every way a program ends.
#include <gtest/gtest.h>

#include <string>

#include "harness/runner.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

TEST(Startup, ProgramThatOnlyReturnsIsSilent) {
  const Case c{"empty program", {}, "", "", "", 0};
  EXPECT_EQ(run_case(test_program_path("empty"), c), "");
  EXPECT_EQ(run_case_in_terminal(test_program_path("empty"), c), "");
}

TEST(Startup, ConsoleUnitsFollowTheStandardStreams) {
  // Pipes: a second console unit serves output (handle 1), the first one input (handle 0).
  RunResult piped = run_program(test_program_path("console_units"));
  EXPECT_TRUE(piped.exited(0)) << piped.describe();
  EXPECT_EQ(piped.stderr_bytes, "units=2 out=1 in=0\n");

  // A terminal: one console unit whose handle follows the direction of each statement.
  TerminalOptions options;
  options.separate_stderr = true;
  RunResult terminal = run_in_terminal(test_program_path("console_units"), options, "");
  EXPECT_TRUE(terminal.exited(0)) << terminal.describe();
  EXPECT_EQ(terminal.stderr_bytes, "units=1 out=1 in=0\n");
}

// Every way out runs the exit routines of the C library and then flushes its streams: the
// console line end is written once, after the console record and before the printf text
// that the exit flushes, and the library's exit routine ran exactly once.
TEST(Shutdown, EveryWayOutRunsTheExitRoutinesOnce) {
  const std::string out = "hello\r\nprintf\natexit\nexit routine runs=1\n";
  const std::string math = "\r\nrun-time error M";
  const Case cases[] = {
      {"main routine returns", {"return"}, "", out, "", 0},
      {"the program calls exit", {"exit"}, "", out, "", 0},
      {"run-time error report",
       {"error"},
       "",
       out,
       "\r\nrun-time error F6501: READ(CON)\r\n- " + std::string(message_text(73)) + "\r\n",
       1},
      {"floating-point report from the signal handler",
       {"fp"},
       "",
       out,
       math + "6101: MATH\r\n- floating-point error: invalid\r\n",
       1},
      {"integer division report from the signal handler",
       {"intdiv"},
       "",
       out,
       math + "6112: MATH\r\n- integer error: divide by zero or overflow\r\n",
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case(test_program_path("exit_paths"), c), "") << c.name;
  }
}

}  // namespace
}  // namespace rtlib::test
