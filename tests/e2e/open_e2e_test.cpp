// OPEN, CLOSE and the implicit connection end to end, through pipes and a terminal: files
// created, kept, cut and deleted; names from the arguments and the console prompt;
// devices; a file held by two units; a read-only file; a full disk; too many open files;
// a file removed or cut by another process while it is read; the end of the input inside
// each kind of statement. The statements come from the open_script test program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "harness/runner.h"
#include "rtlib/io/handles.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

std::string report(const std::string& head, int32_t code) {
  return "\r\nrun-time error " + head + "\r\n- " + message_text(code) + "\r\n";
}

std::string prompt(int unit) {
  return "File name missing or blank - please enter file name\r\nUNIT " + std::to_string(unit) +
         "? ";
}

struct ScriptCase {
  Case c;
  const char* script;
};

RunOptions script_options(const char* script) {
  RunOptions options;
  options.env = {{"OPEN_SCRIPT", script}};
  return options;
}

const std::string SCRIPT = test_program_path("open_script");
const std::string END_OF_INPUT = report("F6501: READ(CON)", 73);

TEST(OpenEndToEnd, FilesAndNames) {
  const InputFile old_file{"izlaz.dat", "old contents\r\n"};
  const ScriptCase cases[] = {
      {{"a missing file is created at OPEN and stays empty when the program fails",
        {},
        "",
        "",
        END_OF_INPUT,
        1,
        {},
        FileMap{{"izlaz.dat", ""}}},
       "open 20 file=izlaz.dat; read *"},
      {{"an existing file is untouched until the first WRITE",
        {},
        "",
        "",
        END_OF_INPUT,
        1,
        {old_file},
        FileMap{{"izlaz.dat", "old contents\r\n"}}},
       "open 20 file=izlaz.dat; read *"},
      {{"the first WRITE cuts an existing file",
        {},
        "",
        "",
        "",
        0,
        {old_file},
        FileMap{{"izlaz.dat", " new\r\n"}}},
       "open 20 file=izlaz.dat; write 20 new"},
      {{"NEW on an existing file",
        {},
        "",
        "",
        report("F6415: OPEN(izlaz.dat)", 61),
        1,
        {old_file},
        FileMap{{"izlaz.dat", "old contents\r\n"}}},
       "open 20 file=izlaz.dat status=new"},
      {{"OLD on a missing file",
        {},
        "",
        "",
        report("F6416: OPEN(izlaz.dat)", 62),
        1,
        {},
        FileMap{}},
       "open 20 file=izlaz.dat status=old"},
      {{"a keyword error names no statement",
        {},
        "",
        "",
        "\r\nrun-time error F6304\r\n- " + std::string(message_text(30)) + "\r\n",
        1,
        {},
        FileMap{}},
       "open 20 file=izlaz.dat status=' old'"},
      {{"a blank name takes the first program argument",
        {"out.txt"},
        "",
        "",
        "",
        0,
        {},
        FileMap{{"out.txt", " x\r\n"}}},
       "open 20 file='  '; write 20 x"},
      {{"without arguments the prompt is repeated until a name is typed",
        {},
        "\n   \nout.txt\n5\n",
        "first\r\n" + prompt(20) + prompt(20) + prompt(20) + "\r\nlast\r\n",
        "",
        0,
        {},
        FileMap{{"out.txt", " x\r\n"}}},
       "write * first; open 20 file=; write 20 x; write * last"},
      {{"end of input at the prompt",
        {},
        "",
        prompt(20),
        report("F6501: OPEN(CON)", 73),
        1,
        {},
        FileMap{}},
       "open 20 file="},
      {{"Ctrl-Z at the prompt",
        {},
        "\x1a\r\nout.txt\n",
        prompt(20),
        report("F6501: OPEN(CON)", 73),
        1,
        {},
        FileMap{}},
       "open 20 file="},
      {{"units without OPEN take the arguments in order",
        {"a.txt", "b.txt"},
        "",
        "",
        "",
        0,
        {},
        FileMap{{"a.txt", " one\r\n"}, {"b.txt", " two\r\n"}}},
       "write 7 one; write 8 two"},
      {{"a WRITE to unit 7 asks for its file",
        {},
        "seven.txt\n",
        prompt(7),
        "",
        0,
        {},
        FileMap{{"seven.txt", " hello\r\n"}}},
       "write 7 hello"},
      {{"a READ from an unconnected unit needs its file",
        {"missing.txt"},
        "",
        "",
        report("F6416: OPEN(missing.txt)", 62),
        1,
        {},
        FileMap{}},
       "read 7"},
      {{"a READ from an unconnected unit reads its file",
        {"in.txt"},
        "",
        "read=42\n",
        "",
        0,
        {{"in.txt", "42\r\n"}},
        FileMap{{"in.txt", "42\r\n"}}},
       "read 7"},
      {{"blanks in a field are ignored unless the OPEN says BLANK='ZERO'",
        {},
        "",
        "readf=12\nreadf=102\n",
        "",
        0,
        {{"in.txt", " 1 2\r\n 1 2\r\n"}},
        FileMap{{"in.txt", " 1 2\r\n 1 2\r\n"}}},
       "open 20 file=in.txt; readf 20 (I4) 1; open 20 file=in.txt blank=zero; readf 20 (I4) 1"},
      {{"unit 6 opened to a file takes unit 6's WRITEs",
        {},
        "",
        "console\r\n",
        "",
        0,
        {},
        FileMap{{"six.txt", " hello\r\n"}}},
       "open 6 file=six.txt; write 6 hello; write * console"},
      {{"a second unit on a held file",
        {},
        "",
        "",
        report("F6413: OPEN(a.txt)", 59),
        1,
        {},
        FileMap{{"a.txt", ""}}},
       "open 20 file=a.txt; open 21 file=a.txt"},
      {{"the same unit reopened keeps its file and its records",
        {},
        "",
        "",
        "",
        0,
        {},
        FileMap{{"a.txt", " one\r\n two\r\n"}}},
       "open 20 file=a.txt; write 20 one; open 20 file=a.txt blank=zero; write 20 two"},
      {{"reconnecting to another file closes the first",
        {},
        "",
        "",
        "",
        0,
        {},
        FileMap{{"a.txt", " one\r\n"}, {"b.txt", " two\r\n"}}},
       "open 20 file=a.txt; write 20 one; open 20 file=b.txt; write 20 two"},
      {{"a read-only file is refused at the first WRITE",
        {},
        "",
        "",
        report("F6421: WRITE(ro.txt)", 67),
        1,
        {{"ro.txt", "old\r\n", true}},
        FileMap{{"ro.txt", "old\r\n"}}},
       "open 20 file=ro.txt; write 20 new"},
      {{"a file that can only be written is opened write-only",
        {},
        "",
        "name=w.txt exists=1 kind=3 action=3\n",
        "",
        0,
        {{"w.txt", ""}},
        FileMap{{"w.txt", " data\r\n"}}},
       "chmod w.txt 222; open 20 file=w.txt; show 20; write 20 data"},
      {{"appending",
        {},
        "",
        "",
        "",
        0,
        {{"a.txt", "one\r\n"}},
        FileMap{{"a.txt", "one\r\n two\r\n"}}},
       "open 20 file=a.txt position=append; write 20 two"},
      {{"CLOSE deletes or keeps", {}, "", "", "", 0, {}, FileMap{{"kept.txt", " k\r\n"}}},
       "open 20 file=kept.txt; open 21 file=gone.txt; write 20 k; write 21 g; close 20 keep; "
       "close 21 delete"},
      {{"a scratch file cannot be kept", {}, "", "close=6300\n", "", 0, {}, FileMap{}},
       "open 20; write 20 s; ?close 20 keep"},
  };
  for (const ScriptCase& s : cases) {
    EXPECT_EQ(run_case(SCRIPT, s.c, script_options(s.script)), "") << s.c.name;
  }
}

TEST(OpenEndToEnd, Devices) {
  const ScriptCase cases[] = {
      {{"prn.txt names the printer, which is absent",
        {},
        "",
        "",
        report("F6416: OPEN(prn)", 62),
        1,
        {},
        FileMap{}},
       "open 20 file=prn.txt"},
      {{"COM1 is absent", {}, "", "", report("F6416: OPEN(COM1)", 62), 1, {}, FileMap{}},
       "open 20 file=COM1"},
      {{"err.txt is an ordinary file", {}, "", "", "", 0, {}, FileMap{{"err.txt", " e\r\n"}}},
       "open 20 file=err.txt; write 20 e"},
      {{"CON is the console", {}, "", "hello\r\nworld\r\n", "", 0, {}, FileMap{}},
       "open 20 file=CON; write 20 hello; write * world"},
      {{"ERR is standard error", {}, "", "", "oops\r\n", 0, {}, FileMap{}},
       "open 20 file=ERR; write 20 oops"},
      {{"NUL takes everything", {}, "", "", "", 0, {}, FileMap{}},
       "open 20 file=nul; open 21 file=NUL; write 20 gone; write 21 gone"},
  };
  for (const ScriptCase& s : cases) {
    EXPECT_EQ(run_case(SCRIPT, s.c, script_options(s.script)), "") << s.c.name;
  }
}

// On a terminal the prompt reads one typed line at a time.
TEST(OpenEndToEnd, PromptOnATerminal) {
  const ScriptCase cases[] = {
      {{"blank lines are asked again",
        {},
        "\n   \nout.txt\n",
        "first\r\n" + prompt(20) + prompt(20) + prompt(20) + "\r\nlast\r\n",
        "",
        0,
        {},
        FileMap{{"out.txt", " x\r\n"}}},
       "write * first; open 20 file=; write 20 x; write * last"},
      {{"end of input", {}, "\x04", prompt(20), report("F6501: OPEN(CON)", 73), 1, {}, FileMap{}},
       "open 20 file="},
      {{"Ctrl-Z and Enter",
        {},
        "\x1a\n",
        prompt(7),
        report("F6501: OPEN(CON)", 73),
        1,
        {},
        FileMap{}},
       "write 7 x"},
  };
  for (const ScriptCase& s : cases) {
    TerminalOptions options;
    options.env = {{"OPEN_SCRIPT", s.script}};
    EXPECT_EQ(run_case_in_terminal(SCRIPT, s.c, options), "") << s.c.name;
  }
}

// "ZZ", the letter a and five digits.
bool scratch_name(const std::string& name) {
  if (name.size() != 8 || name.compare(0, 3, "ZZa") != 0) return false;
  return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

TEST(OpenEndToEnd, ScratchFileLivesAsLongAsTheProgram) {
  const RunResult r = run_program(SCRIPT, script_options("open 20; write 20 s; show 20"));
  ASSERT_TRUE(r.exited(0)) << r.describe();
  const std::string head = "name=";
  const std::string tail = " exists=1 kind=3 action=2\n";
  const std::string& shown = r.stdout_bytes;
  ASSERT_GT(shown.size(), head.size() + tail.size()) << r.describe();
  EXPECT_EQ(shown.substr(0, head.size()), head) << r.describe();
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << r.describe();
  EXPECT_TRUE(scratch_name(shown.substr(head.size(), shown.size() - head.size() - tail.size())))
      << r.describe();
  EXPECT_TRUE(r.files.empty()) << r.describe();
}

// Runs the script in a small tmpfs mounted in a private mount namespace; big.dat, if the
// script made it, is copied out. Null where no such namespace can be made here.
std::optional<RunResult> run_on_small_disk(const std::string& mount_options, const char* script) {
  if (access("/usr/bin/unshare", X_OK) != 0) return std::nullopt;
  const std::string mount_and_run = "mkdir disk && mount -t tmpfs -o " + mount_options +
                                    " tmpfs disk || exit 99; cd disk; \"$0\"; status=$?; "
                                    "[ -e big.dat ] && cp big.dat ../big.dat; cd ..; umount disk; "
                                    "rmdir disk; exit $status";
  RunOptions options = script_options(script);
  options.args = {"-m", "/bin/sh", "-c", mount_and_run, SCRIPT};
  RunResult r = run_program("/usr/bin/unshare", options);
  if (r.exit_status == 99 || !r.error.empty() || r.stderr_bytes.find("unshare") == 0) {
    return std::nullopt;
  }
  return r;
}

// A disk that fills while a file unit writes: F6422, and every byte written before it is
// in the file. The first block fills the disk exactly; the records after it are written by
// the exit routine, whose failure is reported as its CLOSE, however many records it holds.
TEST(OpenEndToEnd, FullDiskKeepsWhatWasWritten) {
  const auto r = run_on_small_disk("size=64k", "open 20 file=big.dat; fill 20 3000");
  if (!r) GTEST_SKIP() << "no private mount namespace with a tmpfs here";
  EXPECT_TRUE(r->exited(1)) << r->describe();
  EXPECT_EQ(r->stderr_bytes, report("F6422: CLOSE(big.dat)", 68));
  std::string all;
  for (int i = 0; i < 3000; ++i) {
    std::string record = "record " + std::to_string(100000 + i);
    record.resize(40, '.');
    all += " " + record + "\r\n";
  }
  ASSERT_EQ(r->files.count("big.dat"), 1u) << r->describe();
  const std::string& kept = r->files.at("big.dat");
  EXPECT_GE(kept.size(), 60000u);
  EXPECT_LT(kept.size(), all.size());
  EXPECT_EQ(kept, all.substr(0, kept.size()));
}

// The disk fills when the exit routine writes the last records of a unit: that is
// reported and the program does not end with status 0; the unit closed after it still
// gets its records.
TEST(OpenEndToEnd, FullDiskAtTheEndIsReportedAndOtherUnitsAreStillWritten) {
  const auto r = run_on_small_disk(
      "size=64k", "open 20 file=big.dat; open 21 file=../other.dat; write 21 kept; fill 20 1540");
  if (!r) GTEST_SKIP() << "no private mount namespace with a tmpfs here";
  EXPECT_TRUE(r->exited(1)) << r->describe();
  EXPECT_EQ(r->stderr_bytes, report("F6422: CLOSE(big.dat)", 68));
  ASSERT_EQ(r->files.count("big.dat"), 1u) << r->describe();
  EXPECT_EQ(r->files.at("big.dat").size(), 65536u);  // every buffer that fitted
  ASSERT_EQ(r->files.count("other.dat"), 1u) << r->describe();
  EXPECT_EQ(r->files.at("other.dat"), " kept\r\n");
}

// Closing at exit is no statement of the program: that its last statement asked for its
// status does not keep the exit routine from reporting the records it could not write.
TEST(OpenEndToEnd, FullDiskAtTheEndIsReportedAfterAStatementThatAskedForItsStatus) {
  const auto r = run_on_small_disk("size=64k", "open 20 file=big.dat; fill 20 1540; ?write * x");
  if (!r) GTEST_SKIP() << "no private mount namespace with a tmpfs here";
  EXPECT_TRUE(r->exited(1)) << r->describe();
  EXPECT_EQ(r->stderr_bytes, report("F6422: CLOSE(big.dat)", 68));
}

// An open that fails for a reason outside the designed ones (here no inode is left to
// create the file) is still a run-time error of OPEN.
TEST(OpenEndToEnd, OtherOpenFailuresAreReported) {
  const auto r =
      run_on_small_disk("size=64k,nr_inodes=2", "open 20 file=a.dat; open 21 file=b.dat");
  if (!r) GTEST_SKIP() << "no private mount namespace with a tmpfs here";
  EXPECT_TRUE(r->exited(1)) << r->describe();
  EXPECT_EQ(r->stderr_bytes, report("F6997: OPEN(b.dat)", 114));
}

// The script's run under a descriptor limit of `limit` (standard input, output and error
// take three of them): the case's arguments go to the program behind the shell.
std::string run_with_descriptor_limit(const ScriptCase& s, int limit) {
  Case c = s.c;
  c.args.insert(
      c.args.begin(),
      {"-c", "ulimit -n " + std::to_string(limit) + " || exit 99; exec \"$0\" \"$@\"", SCRIPT});
  return run_case("/bin/sh", c, script_options(s.script));
}

TEST(OpenEndToEnd, TooManyOpenFiles) {
  const InputFile old_b{"b.dat", "old\r\n"};
  const ScriptCase cases[] = {
      {{"an OPEN beyond the limit is reported; the open file keeps its record, the old file "
        "is untouched",
        {},
        "",
        "",
        report("F6417: OPEN(b.dat)", 63),
        1,
        {old_b},
        FileMap{{"a.dat", " one\r\n"}, {"b.dat", "old\r\n"}}},
       "open 20 file=a.dat; write 20 one; open 21 file=b.dat; write 21 two"},
      {{"asked for, the status comes back and the program goes on",
        {},
        "",
        "open=6417\n",
        "",
        0,
        {old_b},
        FileMap{{"a.dat", " one\r\n two\r\n"}, {"b.dat", "old\r\n"}}},
       "open 20 file=a.dat; write 20 one; ?open 21 file=b.dat; write 20 two"},
      {{"an implicit connection beyond the limit creates nothing",
        {"x.dat"},
        "",
        "",
        report("F6417: OPEN(x.dat)", 63),
        1,
        {},
        FileMap{{"a.dat", " one\r\n"}}},
       "open 20 file=a.dat; write 20 one; write 22 three"},
      {{"CLOSE gives the descriptor back",
        {},
        "",
        "",
        "",
        0,
        {old_b},
        FileMap{{"a.dat", " one\r\n"}, {"b.dat", " two\r\n"}}},
       "open 20 file=a.dat; write 20 one; close 20; open 21 file=b.dat; write 21 two"},
  };
  for (const ScriptCase& s : cases) {
    EXPECT_EQ(run_with_descriptor_limit(s, 4), "") << s.c.name;
  }
}

// A formatted WRITE moves left into columns already out of the buffer and then fails: the
// report ends the program, and the file still holds every column put (the exit routine
// once dropped those still in the buffer).
TEST(OpenEndToEnd, FailedWriteAfterAMoveLeftKeepsItsColumns) {
  const Case c{"a matching error after T1",
               {},
               "",
               "",
               report("F6207: WRITE(t.dat)", 18),
               1,
               {},
               FileMap{{"t.dat", "8" + std::string(1998, ' ') + "7"}}};
  EXPECT_EQ(run_case(SCRIPT, c,
                     script_options("open 20 file=t.dat; writef 20 (T2000,I1,T1,I1,L2) 7 8 9")),
            "");
}

// Another process removes or cuts the file that unit 20 reads (the script's shell step
// runs between two READs): a removed file is still read to its end; a cut one ends where
// the bytes already read end, with the end of file. What was written elsewhere stays.
TEST(OpenEndToEnd, FileRemovedOrCutWhileRead) {
  // Lines of 6 bytes, more than one block of the handle layer holds: the first READ brings
  // in that block, whole lines and a part of one, and nothing of the rest.
  constexpr int32_t LINE = 6;
  constexpr int32_t COUNT = TRANSFER_BLOCK_SIZE / LINE + 200;
  constexpr int32_t WHOLE = TRANSFER_BLOCK_SIZE / LINE;
  std::string lines;
  std::string all_after_first = "read=";
  for (int i = 1; i <= COUNT; ++i) {
    char line[8];
    std::snprintf(line, sizeof line, "%05d\n", i);
    lines += line;
    if (i > 2) all_after_first += ' ';
    if (i > 1) all_after_first += std::to_string(i);
  }
  std::string buffered = "read=";  // 2 to WHOLE, the part of the next line, then zeros
  for (int i = 2; i <= WHOLE; ++i) buffered += std::to_string(i) + " ";
  buffered += std::to_string(std::stoi(lines.substr(WHOLE * LINE, TRANSFER_BLOCK_SIZE % LINE)));
  for (int i = WHOLE + 2; i <= COUNT; ++i) buffered += " 0";
  const InputFile in{"in.dat", lines};
  const FileMap kept{{"out.dat", " kept\r\n"}};
  FileMap cut = kept;
  cut["in.dat"] = "";
  const std::string head = "open 21 file=out.dat; write 21 kept; open 20 file=in.dat; read 20; ";
  const std::string rest = " " + std::to_string(COUNT - 1);
  const ScriptCase cases[] = {
      {{"removed", {}, "", "read=1\n" + all_after_first + "\n", "", 0, {in}, kept},
       "shell rm in.dat; read 20"},
      {{"cut to nothing", {}, "", "read=1\n", report("F6501: READ(in.dat)", 73), 1, {in}, cut},
       "shell : > in.dat; read 20"},
      {{"cut to nothing, the end of file asked for",
        {},
        "",
        "read=1\n" + buffered + "\nread=-1\n",
        "",
        0,
        {in},
        cut},
       "shell : > in.dat; ?read 20"},
  };
  for (const ScriptCase& s : cases) {
    const std::string script = head + s.script + rest;
    EXPECT_EQ(run_case(SCRIPT, s.c, script_options(script.c_str())), "") << s.c.name;
  }
}

// The input ends inside each kind of statement that reads: the report names the
// statement, and the file written before it keeps its record. (OPEN at the prompt is in
// FilesAndNames.)
TEST(OpenEndToEnd, EndOfInputInsideEveryKindOfStatement) {
  const FileMap kept{{"out.dat", " kept\r\n"}};
  FileMap with_input = kept;
  with_input["in.dat"] = " 5\n";
  const InputFile in{"in.dat", " 5\n"};
  const ScriptCase cases[] = {
      {{"list-directed READ of the console, between its values",
        {},
        "1\n",
        "",
        END_OF_INPUT,
        1,
        {},
        kept},
       "read * 2"},
      {{"formatted READ of the console, at its second record",
        {},
        " 1\n",
        "",
        END_OF_INPUT,
        1,
        {},
        kept},
       "readf * (I2/I2) 2"},
      {{"list-directed READ of a file",
        {},
        "",
        "",
        report("F6501: READ(in.dat)", 73),
        1,
        {in},
        with_input},
       "open 20 file=in.dat; read 20 2"},
      {{"formatted READ of a file",
        {},
        "",
        "",
        report("F6501: READ(in.dat)", 73),
        1,
        {in},
        with_input},
       "open 20 file=in.dat; readf 20 (I2/I2) 2"},
      {{"READ connecting its unit at the prompt",
        {},
        "",
        prompt(30),
        report("F6501: OPEN(CON)", 73),
        1,
        {},
        kept},
       "read 30"},
      {{"WRITE connecting its unit at the prompt",
        {},
        "",
        prompt(30),
        report("F6501: OPEN(CON)", 73),
        1,
        {},
        kept},
       "write 30 x"},
      {{"asked for, the end of file comes back and the values read stay",
        {},
        "1\n",
        "read=1 0\nread=-1\n",
        "",
        0,
        {},
        kept},
       "?read * 2"},
  };
  for (const ScriptCase& s : cases) {
    const std::string script = "open 21 file=out.dat; write 21 kept; " + std::string(s.script);
    EXPECT_EQ(run_case(SCRIPT, s.c, script_options(script.c_str())), "") << s.c.name;
  }
}

// DELIM= on a file and on the console: each text of a list-directed WRITE between the
// delimiters with its own delimiters doubled; reopening the file switches the mode; a READ
// of the unit ends it. The script's %22 is a quote, %27 an apostrophe, %20 a blank.
constexpr const char* IT_X = "it%27s%20%22x%22";  // it's "x"

std::string delimited_script(const std::string& statements) {
  std::string script = statements;
  for (size_t at; (at = script.find("X")) != std::string::npos;) script.replace(at, 1, IT_X);
  return script;
}

TEST(OpenEndToEnd, DelimiterModesOnFiles) {
  const std::string l77(77, 'l');
  const struct {
    const char* name;
    std::string script;
    std::string file;
    std::string shown = "";
    std::vector<InputFile> files = {};
  } cases[] = {
      {"QUOTE", "open 20 file=d.txt delim=quote; list 20 X 7",
       " \"it's \"\"x\"\"\"           7\r\n"},
      {"APOSTROPHE", "open 20 file=d.txt delim=apostrophe; list 20 X 7",
       " 'it''s \"x\"'           7\r\n"},
      {"NONE", "open 20 file=d.txt delim=none; list 20 X 7", " it's \"x\"          7\r\n"},
      {"empty values and a number before them", "open 20 file=d.txt delim=quote; list 20 7 '' ''",
       "           7 \"\" \"\"\r\n"},
      {"reopening the file switches the mode over, off and on",
       "open 20 file=d.txt delim=quote; list 20 a; open 20 file=d.txt delim=apostrophe; "
       "list 20 a; open 20 file=d.txt; list 20 a; open 20 file=d.txt delim=quote; list 20 a",
       " \"a\"\r\n 'a'\r\n a\r\n \"a\"\r\n"},
      {"a READ of the unit ends its mode",
       "open 20 file=d.txt delim=quote; read 20; list 20 a",
       "5\r\n a\r\n",
       "read=5\n",
       {{"d.txt", "5\r\n6\r\n"}}},
      {"a doubled delimiter split over two records",
       "open 20 file=d.txt delim=quote; list 20 " + l77 + "%22z", " \"" + l77 + "\"\r\n \"z\"\r\n"},
  };
  for (const auto& k : cases) {
    const std::string script = delimited_script(k.script);
    const Case c{k.name, {}, "", k.shown, "", 0, k.files, FileMap{{"d.txt", k.file}}};
    EXPECT_EQ(run_case(SCRIPT, c, script_options(script.c_str())), "") << k.name;
  }
}

// On the console the records are shown without their leading blank. A number opened on
// "CON" keeps its own mode: the default unit stays plain, and only a READ of that number
// ends it.
TEST(OpenEndToEnd, DelimiterModesOnTheConsole) {
  const std::string l100(100, 'l');
  const struct {
    const char* name;
    std::string script;
    std::string typed;
    std::string piped;     // standard output through a pipe, each record written at once
    std::string terminal;  // the screen
  } cases[] = {
      {"QUOTE, APOSTROPHE and NONE; the default unit stays plain",
       "open 20 file=CON delim=quote; list 20 X 7; list * X; open 20 file=CON delim=apostrophe; "
       "list 20 X 7; open 20 file=con delim=none; list 20 X 7",
       "",
       "\"it's \"\"x\"\"\"           7\r\nit's \"x\"\r\n'it''s \"x\"'           7\r\n"
       "it's \"x\"          7\r\n",
       ""},
      {"a long value split over records", "open 20 file=CON delim=apostrophe; list 20 " + l100, "",
       "'" + l100.substr(0, 78) + "\r\n" + l100.substr(78) + "'\r\n", ""},
      {"a READ of another unit keeps the mode, a READ of the number ends it",
       "open 20 file=CON delim=quote; list 20 a; read *; list 20 b; read 20; list 20 c", "5\n6\n",
       "\"a\"read=5\n\r\n\"b\"read=6\n\r\nc\r\n", "\"a\"\r\nread=5\n\"b\"\r\nread=6\nc\r\n"},
  };
  for (const auto& k : cases) {
    const std::string script = delimited_script(k.script);
    RunOptions piped = script_options(script.c_str());
    piped.env.push_back({"RTLIB_UNBUFFERED", "1"});
    EXPECT_EQ(run_case(SCRIPT, {k.name, {}, k.typed, k.piped, "", 0}, piped), "") << k.name;
    TerminalOptions terminal;
    terminal.env = {{"OPEN_SCRIPT", script}};
    const std::string screen = k.terminal.empty() ? k.piped : k.terminal;
    EXPECT_EQ(run_case_in_terminal(SCRIPT, {k.name, {}, k.typed, screen, "", 0}, terminal), "")
        << k.name << " (terminal)";
  }
}

// A write that fails inside a long delimited value (beyond the file-size limit; each
// buffer written at once) returns its status; the program goes on with the next statement,
// and the file holds every byte written before the limit.
TEST(OpenEndToEnd, FailureInsideADelimitedValue) {
  std::string value;
  std::string copy = "\"";
  for (int i = 0; i < 1000; ++i) {
    value += "a%22";
    copy += "a\"\"";
  }
  copy += "\"";
  std::string records;
  for (size_t at = 0; at < copy.size(); at += 79) records += " " + copy.substr(at, 79) + "\r\n";
  constexpr size_t LIMIT = 1024;
  const Case c{"a value of 1000 a\" pairs",
               {},
               "",
               "list=6422\nafter          5\r\n",
               "",
               0,
               {},
               FileMap{{"d.txt", records.substr(0, LIMIT)}}};
  const std::string script =
      "open 20 file=d.txt delim=quote; ?list 20 " + value + "; list * after 5";
  RunOptions options = script_options(script.c_str());
  options.file_size_limit = LIMIT;
  options.env.push_back({"RTLIB_UNBUFFERED", "1"});
  EXPECT_EQ(run_case(SCRIPT, c, options), "");
}

}  // namespace
}  // namespace rtlib::test
