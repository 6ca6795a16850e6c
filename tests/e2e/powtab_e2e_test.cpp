// powtab end to end, through pipes and a terminal: "izlaz.dat" compared byte for byte,
// nothing on the console in a normal run, and the failures that leave the file as it was
// (a new file empty, an old one unchanged).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/runner.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

using Texts = std::vector<std::string>;

const std::string POWTAB = program_path("powtab");
const std::string HYPHENS = " ---------------------------------\r\n";

std::string right(const std::string& text, size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Six list-directed values: four to a record, each in 16 columns.
std::string list_records(const Texts& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    out += right(values[i], 16);
    if (i == 3 || i + 1 == values.size()) out += "\r\n";
  }
  return out;
}

// One record of "(' ',6F6.2)".
std::string formatted_record(const Texts& fields) {
  std::string out = " ";
  for (const std::string& f : fields) out += right(f, 6);
  return out + "\r\n";
}

struct Table {
  Texts x, y, z;     // list-directed
  Texts fx, fy, fz;  // formatted
};

std::string izlaz(const Table& t) {
  return list_records(t.x) + HYPHENS + list_records(t.y) + HYPHENS + list_records(t.z) + HYPHENS +
         " formatirano\r\n" + formatted_record(t.fx) + HYPHENS + formatted_record(t.fy) + HYPHENS +
         formatted_record(t.fz) + HYPHENS;
}

std::string report(const std::string& head, const std::string& text) {
  return "\r\nrun-time error " + head + "\r\n- " + text + "\r\n";
}

const InputFile OLD_FILE{"izlaz.dat", "old contents\r\n"};

// Every successful run writes the formatted tables as well.
TEST(PowtabEndToEnd, Tables) {
  const Table initial{{"6.000000", "5.000000", "4.000000", "3.000000", "2.000000", "1.000000"},
                      {"36.000000", "25.000000", "16.000000", "9.000000", "4.000000", "1.000000"},
                      {"2.449490", "2.236068", "2.000000", "1.732051", "1.414214", "1.000000"},
                      {"6.00", "5.00", "4.00", "3.00", "2.00", "1.00"},
                      {"36.00", "25.00", "16.00", "9.00", "4.00", "1.00"},
                      {"2.45", "2.24", "2.00", "1.73", "1.41", "1.00"}};
  const Table one_to_six{
      {"1.000000", "2.000000", "3.000000", "4.000000", "5.000000", "6.000000"},
      {"1.000000", "4.000000", "9.000000", "16.000000", "25.000000", "36.000000"},
      {"1.000000", "1.414214", "1.732051", "2.000000", "2.236068", "2.449490"},
      {"1.00", "2.00", "3.00", "4.00", "5.00", "6.00"},
      {"1.00", "4.00", "9.00", "16.00", "25.00", "36.00"},
      {"1.00", "1.41", "1.73", "2.00", "2.24", "2.45"}};
  const Table three_kept{{"1.000000", "2.000000", "3.000000", "3.000000", "2.000000", "1.000000"},
                         {"1.000000", "4.000000", "9.000000", "9.000000", "4.000000", "1.000000"},
                         {"1.000000", "1.414214", "1.732051", "1.732051", "1.414214", "1.000000"},
                         {"1.00", "2.00", "3.00", "3.00", "2.00", "1.00"},
                         {"1.00", "4.00", "9.00", "9.00", "4.00", "1.00"},
                         {"1.00", "1.41", "1.73", "1.73", "1.41", "1.00"}};
  const Table forty{{"40.000000", "5.000000", "4.000000", "3.000000", "2.000000", "1.000000"},
                    {"1600.000000", "25.000000", "16.000000", "9.000000", "4.000000", "1.000000"},
                    {"6.324555", "2.236068", "2.000000", "1.732051", "1.414214", "1.000000"},
                    {"40.00", "5.00", "4.00", "3.00", "2.00", "1.00"},
                    {"******", "25.00", "16.00", "9.00", "4.00", "1.00"},
                    {"6.32", "2.24", "2.00", "1.73", "1.41", "1.00"}};
  const Case cases[] = {
      {"a slash keeps the initial values",
       {},
       "/\n",
       "",
       "",
       0,
       {},
       FileMap{{"izlaz.dat", izlaz(initial)}}},
      {"an old file is replaced",
       {},
       "/\n",
       "",
       "",
       0,
       {OLD_FILE},
       FileMap{{"izlaz.dat", izlaz(initial)}}},
      {"six values over two lines",
       {},
       "1 2 3\n4 5 6\n",
       "",
       "",
       0,
       {},
       FileMap{{"izlaz.dat", izlaz(one_to_six)}}},
      {"a slash after three values",
       {},
       "1 2 3 /\n",
       "",
       "",
       0,
       {},
       FileMap{{"izlaz.dat", izlaz(three_kept)}}},
      {"a square of four digits",
       {},
       "40 /\n",
       "",
       "",
       0,
       {},
       FileMap{{"izlaz.dat", izlaz(forty)}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_case(POWTAB, c), "") << c.name << " (pipe)";
    EXPECT_EQ(run_case_in_terminal(POWTAB, c), "") << c.name << " (terminal)";
  }
}

// A run that fails writes nothing: a new file stays empty, an old one keeps its contents.
TEST(PowtabEndToEnd, FailuresLeaveTheFileAsItWas) {
  const std::string domain = report("M6201: MATH", "sqrt: DOMAIN error");
  const std::string overflow = report("M6104: MATH", "floating-point error: overflow");
  const std::string end_of_input = report("F6501: READ(CON)", message_text(73));
  const FileMap empty{{"izlaz.dat", ""}};
  const FileMap old{{"izlaz.dat", OLD_FILE.bytes}};
  const struct {
    Case c;
    std::string typed;  // for the terminal: the end of input is Ctrl-D
  } cases[] = {
      {{"a negative value", {}, "-1 2 3 4 5 6\n", "", domain, 1, {}, empty}, "-1 2 3 4 5 6\n"},
      {{"a negative value, old file", {}, "1 2 3 4 5 -6\n", "", domain, 1, {OLD_FILE}, old},
       "1 2 3 4 5 -6\n"},
      {{"a square beyond the 4-byte range", {}, "2E19 /\n", "", overflow, 1, {}, empty},
       "2E19 /\n"},
      {{"the last square beyond the range, old file",
        {},
        "1 2 3 4 5 -3E19\n",
        "",
        overflow,
        1,
        {OLD_FILE},
        old},
       "1 2 3 4 5 -3E19\n"},
      {{"end of input before six values", {}, "1 2 3\n", "", end_of_input, 1, {}, empty},
       "1 2 3\n\x04"},
      {{"end of input, old file", {}, "", "", end_of_input, 1, {OLD_FILE}, old}, "\x04"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(run_case(POWTAB, row.c), "") << row.c.name << " (pipe)";
    Case typed = row.c;
    typed.stdin_bytes = row.typed;
    EXPECT_EQ(run_case_in_terminal(POWTAB, typed), "") << row.c.name << " (terminal)";
  }
}

// A read-only "izlaz.dat" for a process that cannot override file permissions: the OPEN
// connects it for reading, and the first WRITE, which cuts the file, is refused.
TEST(PowtabEndToEnd, ReadOnlyFileIsRefusedAtTheFirstWrite) {
  const char* setpriv = "/usr/bin/setpriv";
  if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv on this machine";
  const Case c{"read-only izlaz.dat",
               {},
               "/\n",
               "",
               report("F6421: WRITE(izlaz.dat)", message_text(67)),
               1,
               {{"izlaz.dat", "old contents\r\n", true}},
               FileMap{{"izlaz.dat", "old contents\r\n"}}};
  RunOptions options;
  // Every capability dropped, so that permissions hold for this process as for any user.
  options.args = {"--bounding-set=-all", "--inh-caps=-all", POWTAB};
  options.stdin_bytes = c.stdin_bytes;
  options.files = c.files;
  const RunResult r = run_program(setpriv, options);
  if (r.exit_status != c.expect_status && r.stderr_bytes.find("setpriv") != std::string::npos) {
    GTEST_SKIP() << "setpriv cannot drop the capabilities here: " << r.describe();
  }
  EXPECT_EQ(mismatch(c, r), "");
}

}  // namespace
}  // namespace rtlib::test
