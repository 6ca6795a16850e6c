// Console records end to end, through pipes, a redirected file and a terminal: lines of
// any length, the last line without a line end, the Ctrl-Z end of file, an overlong typed
// line, and the prompt's line end before the program waits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "harness/runner.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

std::string report(const std::string& head, int32_t code) {
  return "\r\nrun-time error " + head + "\r\n- " + message_text(code) + "\r\n";
}

std::string repeated(const std::string& item, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line += item;
  return line;
}

const std::string END_OF_FILE = report("F6501: READ(CON)", 73);

// Input whose Ctrl-Z line starts at byte `at` of the stream (the console reads 132 bytes
// at a time): a count of 1, the value 4, a line with 7 padded to reach `at`, the Ctrl-Z
// line ended by `line_end`, and a line that comes after the end of file.
std::string ctrl_z_at(size_t at, const std::string& line_end) {
  std::string input = "1\r\n4\r\n";
  const size_t padding = at - input.size() - 3;
  input += '7';
  input.append(padding, ' ');
  input += "\r\n";
  return input + "\x1a" + line_end + "9\r\n";
}

TEST(RecordsEndToEnd, RedirectedInput) {
  const Case cases[] = {
      {"lines", {}, "3\r\n1 2 3\r\n7\r\n", "count?\r\nsum 6\r\ngot 7\r\n", END_OF_FILE, 1},
      {"LF line ends", {}, "3\n1\n2 3\n7\n", "count?\r\nsum 6\r\ngot 7\r\n", END_OF_FILE, 1},
      {"a line longer than the console buffer",
       {},
       "50\r\n" + repeated("10 ", 50) + "\r\n7\r\n",
       "count?\r\nsum 500\r\ngot 7\r\n",
       END_OF_FILE,
       1},
      {"last line without line end",
       {},
       "1\r\n4\r\n9",
       "count?\r\nsum 4\r\ngot 9\r\n",
       END_OF_FILE,
       1},
      {"lines before a Ctrl-Z line are read",
       {},
       "2\r\n1 2\r\n5\r\n6\r\n12\x1a\r\n",
       "count?\r\nsum 3\r\ngot 5\r\ngot 6\r\n",
       END_OF_FILE,
       1},
      {"Ctrl-Z line loses its digits",
       {},
       "1\r\n4\r\n12\x1a\r\n9\r\n",
       "count?\r\nsum 4\r\n",
       END_OF_FILE,
       1},
      // The end-of-file line is seen wherever the reads split it.
      {"Ctrl-Z line split after its CR",
       {},
       ctrl_z_at(130, "\r\n"),
       "count?\r\nsum 4\r\ngot 7\r\n",
       END_OF_FILE,
       1},
      {"Ctrl-Z line split after the Ctrl-Z",
       {},
       ctrl_z_at(131, "\r\n"),
       "count?\r\nsum 4\r\ngot 7\r\n",
       END_OF_FILE,
       1},
      {"Ctrl-Z LF split after the Ctrl-Z",
       {},
       ctrl_z_at(131, "\n"),
       "count?\r\nsum 4\r\ngot 7\r\n",
       END_OF_FILE,
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case(test_program_path("rec_sum"), c), "") << c.name << " (pipe)";
    RunOptions from_file;
    from_file.stdin_kind = Stream::File;
    EXPECT_EQ(run_case(test_program_path("rec_sum"), c, from_file), "") << c.name << " (file)";
  }
}

TEST(RecordsEndToEnd, TypedInput) {
  const Case cases[] = {
      {"prompt line ended before reading",
       {},
       "2\n3 4\n\x04",
       "count?\r\nsum 7\r\n\r\n",
       END_OF_FILE,
       1},
      {"Ctrl-Z and Enter is end of file",
       {},
       "1\n4\n12\x1a\n",
       "count?\r\nsum 4\r\n\r\n",
       END_OF_FILE,
       1},
      {"typed line longer than the buffer",
       {},
       "1\n" + std::string(140, '5') + "\n",
       "count?\r\n",
       report("F6407: READ(CON)", 53),
       1},
      // A console line holds 130 characters; the 131st is one too many, although with a
      // terminal's LF alone it still fits the 132-byte buffer.
      {"typed line of 130 characters",
       {},
       "65\n" + repeated("1 ", 65) + "\n\x04",
       "count?\r\nsum 65\r\n\r\n",
       END_OF_FILE,
       1},
      {"typed line of 131 characters",
       {},
       "65\n" + repeated("1 ", 65) + "1\n",
       "count?\r\n",
       report("F6407: READ(CON)", 53),
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case_in_terminal(test_program_path("rec_sum"), c), "") << c.name;
  }
}

// A character device that is not a terminal never sends a line end: its first full buffer
// is an overlong line, reported at once instead of drained for ever.
TEST(RecordsEndToEnd, EndlessDeviceIsALineTooLong) {
  const Case c{"< /dev/zero", {}, "", "count?\r\n", report("F6407: READ(CON)", 53), 1};
  RunOptions options;
  options.stdin_kind = Stream::Path;
  options.stdin_path = "/dev/zero";
  options.timeout = Millis{5000};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_case(test_program_path("rec_sum"), c, options), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Beyond the file-size limit a write fails as on a full disk: the program reports F6422
// instead of being killed, and the file holds every byte written before the limit. The
// last line end, written at exit, fails and is reported so too.
TEST(RecordsEndToEnd, FileSizeLimitIsADiskFull) {
  std::vector<std::string> records;
  std::string shown;
  for (char c = 'a'; c < 'k'; ++c) {
    records.push_back(std::string(" ").append(50, c));
    if (!shown.empty()) shown += "\r\n";
    shown += std::string(50, c);
  }
  const struct {
    const char* name;
    size_t limit;
    const char* report;
  } limits[] = {
      {"inside the fourth record", 200, "F6422: WRITE(CON)"},
      {"the last line end", shown.size(), "F6422: CLOSE(CON)"},
  };
  for (const auto& l : limits) {
    const Case c{l.name, records, "", shown.substr(0, l.limit), report(l.report, 68), 1};
    RunOptions options;
    options.stdout_kind = Stream::File;
    options.file_size_limit = l.limit;
    EXPECT_EQ(run_case(test_program_path("console_records"), c, options), "") << l.name;
  }
}

}  // namespace
}  // namespace rtlib::test
