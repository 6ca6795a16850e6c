// Console output to a pipe or a file is gathered and written in large blocks, and console
// input from a file or a pipe is read in large blocks. Seen from outside nothing may
// change: the same bytes in the same order against the input and against standard error,
// whichever way the program ends, and a standard input that can be positioned is left
// just after what the program took.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness/runner.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

const std::string SHELL = "/bin/sh";

std::string sortvec_output(const std::vector<std::string>& values_sorted, int count) {
  std::string out = "uneti broj clanova niza\r\nuneti clanove niza\r\n";
  for (int i = 1; i <= count; ++i) {
    out += "uneti           " + std::to_string(i) + ". clan niza\r\n";
  }
  out += "sortirani niz je\r\n";
  for (const std::string& v : values_sorted) out += std::string(15 - v.size(), ' ') + v + "\r\n";
  return out;
}

// The program answers line by line, and the other side writes each line only after it has
// seen the prompt for it: a prompt still held back would leave both waiting.
TEST(BufferedConsole, PromptsReachAPipeBeforeTheProgramWaits) {
  PipeSession s(program_path("sortvec"), {});
  ASSERT_EQ(s.error(), "");
  const std::pair<const char*, const char*> steps[] = {
      {"uneti broj clanova niza", "3\n"},
      {"1. clan niza", "5\n"},
      {"2. clan niza", "1\n"},
      {"3. clan niza", "4\n"},
  };
  for (const auto& [prompt, answer] : steps) {
    ASSERT_TRUE(s.wait_for(prompt)) << "no \"" << prompt << "\" in " << printable(s.output());
    s.type(answer);
  }
  const RunResult r = s.finish();
  EXPECT_TRUE(r.exited(0)) << r.describe();
  EXPECT_EQ(printable(r.stdout_bytes),
            printable(sortvec_output({"1.000000", "4.000000", "5.000000"}, 3)));
  EXPECT_EQ(r.stderr_bytes, "");
}

// Standard output and standard error on one pipe show the order of the two streams: the
// console records come before a report, whichever way the program ends, exactly as when
// every record is written as it ends (RTLIB_UNBUFFERED).
TEST(BufferedConsole, RecordsComeBeforeTheReportOnTheOtherStream) {
  const std::string after = "printf\natexit\nexit routine runs=1\n";
  const std::string math = "\r\nrun-time error M";
  const struct {
    const char* way;
    std::string both;  // standard output and error together
    int status;
  } cases[] = {
      {"return", "hello\r\n" + after, 0},
      {"exit", "hello\r\n" + after, 0},
      // Through pipes the line end stays pending across the READ: the exit routine writes it.
      {"error",
       "hello\r\nrun-time error F6501: READ(CON)\r\n- " + std::string(message_text(73)) +
           "\r\n\r\n" + after,
       1},
      {"fp", "hello" + math + "6101: MATH\r\n- floating-point error: invalid\r\n\r\n" + after, 1},
      {"intdiv",
       "hello" + math + "6112: MATH\r\n- integer error: divide by zero or overflow\r\n\r\n" + after,
       1},
  };
  for (const auto& c : cases) {
    for (const char* unbuffered : {"0", "1"}) {
      RunOptions o;
      o.args = {"-c", "exec \"$0\" \"$@\" 2>&1", test_program_path("exit_paths"), c.way};
      o.env = {{"RTLIB_UNBUFFERED", unbuffered}};
      const RunResult r = run_program(SHELL, o);
      EXPECT_TRUE(r.exited(c.status)) << c.way << " " << r.describe();
      EXPECT_EQ(printable(r.stdout_bytes), printable(c.both))
          << c.way << ", RTLIB_UNBUFFERED=" << unbuffered;
    }
  }
}

// (program; cat) < file: what the program did not take is left for the next reader, also
// when the program read ahead a whole block, and whichever way it ended. The prompts held
// back go out before the program reads: when they cannot be written, the failure is
// reported before any input is taken.
TEST(BufferedConsole, SeekableInputIsLeftJustAfterWhatWasTaken) {
  const std::string filler = [] {
    std::string lines;
    for (int i = 0; lines.size() < 100000; ++i) lines += "line " + std::to_string(i) + "\n";
    return lines;
  }();
  const std::string report_7 =
      "\r\nrun-time error F6103: READ(CON)\r\n- " + std::string(message_text(7)) + "\r\n";
  const std::string report_73 =
      "\r\nrun-time error F6501: READ(CON)\r\n- " + std::string(message_text(73)) + "\r\n";
  const std::string two = sortvec_output({"1.000000", "2.000000"}, 2);
  const struct {
    const char* name;
    std::string input;
    std::string out;  // sortvec's output, then what cat got
    std::string err;
    const char* command = "\"$0\"; echo '[rest]'; cat";  // $0 is sortvec
  } cases[] = {
      {"normal end", "2\n2\n1\nrest 1\nrest 2\n", two + "[rest]\nrest 1\nrest 2\n", ""},
      {"more than a block left", "2\n2\n1\n" + filler, two + "[rest]\n" + filler, ""},
      {"lines ended by CR LF", "2\r\n2\r\n1\r\nrest\r\n", two + "[rest]\nrest\r\n", ""},
      {"run-time error", "2\n1\nx\nafter\n",
       "uneti broj clanova niza\r\nuneti clanove niza\r\nuneti           1. clan niza\r\n"
       "uneti           2. clan niza\r\n[rest]\nafter\n",
       report_7},
      {"end-of-file line", "2\n1\n\x1a\r\nafter\n",
       "uneti broj clanova niza\r\nuneti clanove niza\r\nuneti           1. clan niza\r\n"
       "uneti           2. clan niza\r\n[rest]\nafter\n",
       report_73},
      {"last line without a line end", "2\n2\n1", two + "[rest]\n", ""},
      {"the first prompt cannot be written", "2\n2\n1\n", "[rest]\n2\n2\n1\n",
       "\r\nrun-time error F6422: WRITE(CON)\r\n- " + std::string(message_text(68)) + "\r\n",
       "ulimit -f 0; \"$0\" >out.txt; echo '[rest]'; cat"},
  };
  for (const auto& c : cases) {
    RunOptions o;
    o.args = {"-c", c.command, program_path("sortvec")};
    o.stdin_kind = Stream::File;
    o.stdin_bytes = c.input;
    const RunResult r = run_program(SHELL, o);
    EXPECT_TRUE(r.exited(0)) << c.name << " " << r.describe();
    EXPECT_EQ(r.stdout_bytes, c.out) << c.name;
    EXPECT_EQ(r.stderr_bytes, c.err) << c.name;
  }
}

// RTLIB_UNBUFFERED=1 writes every record as it ends, for someone watching a pipe; without
// it the record waits in the block while the program does no other I/O.
TEST(BufferedConsole, UnbufferedWritesEachRecordAsItEnds) {
  for (const bool unbuffered : {true, false}) {
    RunOptions o;
    o.args = {" first", "@wait", " second"};
    if (unbuffered) o.env = {{"RTLIB_UNBUFFERED", "1"}};
    PipeSession s(test_program_path("console_records"), o);
    ASSERT_EQ(s.error(), "");
    EXPECT_EQ(s.wait_for("first", Millis{unbuffered ? 5000 : 300}), unbuffered);
    std::ofstream(s.dir() + "/go").put('\n');
    const RunResult r = s.finish();
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(r.stdout_bytes, "first\r\nsecond\r\n") << "unbuffered " << unbuffered;
  }
}

}  // namespace
}  // namespace rtlib::test
