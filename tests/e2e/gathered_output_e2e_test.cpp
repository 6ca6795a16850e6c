// Gathered output and the ways out of a program: a failure of gathered console bytes is
// the console's WRITE whatever statement finds it, every lost write is reported, nothing
// gathered is lost at exit, in a static destructor or to an interrupting signal, and
// buffered and unbuffered runs cannot be told apart (tests/faults/write_fault.cpp fails
// chosen writes of the dynamically linked test programs).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "harness/runner.h"
#include "rtlib/services/messages.h"

namespace rtlib::test {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const std::string SHELL = "/bin/sh";
const std::string SCRIPT = test_program_path("open_script");
const std::string SCRIPT_SHIM = test_program_path("open_script_dynamic");
const std::string CLEANUP = test_program_path("exit_cleanup");
const std::string CLEANUP_SHIM = test_program_path("exit_cleanup_dynamic");

std::string report(const std::string& head, int32_t code, const std::string& reason = "") {
  std::string text = message_text(code);
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, reason);
  return "\r\nrun-time error " + head + "\r\n- " + text + "\r\n";
}

// The environment that preloads the fault shim, with its settings.
Env with_shim(Env settings) {
  settings.emplace_back("LD_PRELOAD", std::string(RTLIB_BIN_DIR) + "/tests/libwrite_fault.so");
  // A sanitized program wants its runtime first; the shim is not sanitized.
  const char* asan = std::getenv("ASAN_OPTIONS");
  settings.emplace_back("ASAN_OPTIONS",
                        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
  return settings;
}

Env console_fault(int error, int after = 0) {
  return with_shim({{"WRITE_FAULT_FD", "1"},
                    {"WRITE_FAULT_ERRNO", std::to_string(error)},
                    {"WRITE_FAULT_AFTER", std::to_string(after)}});
}

// The script's own lines go to standard error, or with show "console" among the console's.
RunOptions options_for(const std::string& script, Env env, const char* unbuffered,
                       const char* show = "stderr") {
  RunOptions o;
  o.env = std::move(env);
  o.env.emplace_back("OPEN_SCRIPT", script);
  o.env.emplace_back("OPEN_SCRIPT_SHOW", show);
  o.env.emplace_back("RTLIB_UNBUFFERED", unbuffered);
  return o;
}

// Console bytes that fail to be written belong to the WRITEs that made them: reported as
// WRITE(CON), the program ends with status 1, whatever the statement that finds the
// failure asked for (a READ or a WRITE with a status finds it when the bytes were
// gathered). Any failure but a reader that has gone is reported, with the system's reason
// where it is not the disk or a refusal. Through a pipe and a file, gathered or not.
TEST(GatheredOutput, ConsoleWriteFailuresAreTheConsolesWhoeverFindsThem) {
  const std::string full = report("F6422: WRITE(CON)", 68);
  const struct {
    const char* name;
    const char* script;
    int error;
    std::string stderr_bytes;
    int status;
  } cases[] = {
      {"found by a READ with a status", "write * hello; ?read *", ENOSPC, full, 1},
      {"found by a WRITE with a status", "write * hello; ?write * again", ENOSPC, full, 1},
      {"found by a file WRITE with a status", "open 1 file=f.txt; write * hello; ?write 1 x",
       ENOSPC, full, 1},
      {"an input-output error", "write * hello", EIO,
       report("F6423: WRITE(CON)", 69, "Input/output error"), 1},
      {"refused", "write * hello", EACCES, report("F6421: WRITE(CON)", 67), 1},
      {"a reader that has gone is no failure", "write * hello; ?read *; write * again", EPIPE,
       "read=5\nread=0\n", 0},
  };
  for (const auto& c : cases) {
    for (const Stream out : {Stream::Pipe, Stream::File}) {
      for (const char* unbuffered : {"0", "1"}) {
        RunOptions o = options_for(c.script, console_fault(c.error), unbuffered);
        o.stdin_bytes = "5\n";
        o.stdout_kind = out;
        const RunResult r = run_program(SCRIPT_SHIM, o);
        const std::string where = std::string(c.name) +
                                  (out == Stream::Pipe ? ", pipe" : ", file") +
                                  ", unbuffered=" + unbuffered;
        EXPECT_TRUE(r.exited(c.status)) << where << "\n" << r.describe();
        EXPECT_EQ(printable(r.stderr_bytes), printable(c.stderr_bytes)) << where;
        EXPECT_EQ(r.stdout_bytes, "") << where;
      }
    }
  }
}

// A unit on the null device holds no file: deleting it at CLOSE deletes nothing, whatever
// files of its names the directory holds.
TEST(GatheredOutput, DeletingTheNullDeviceDeletesNoFile) {
  RunOptions o = options_for(
      "open 1 file=NUL; write 1 x; close 1 delete; "
      "open 2 file=nul.dat; ?close 2 delete",
      {}, "0");
  o.files = {{"NUL", "upper\r\n"}, {"nul", "lower\r\n"}};
  const RunResult r = run_program(SCRIPT, o);
  EXPECT_TRUE(r.exited(0)) << r.describe();
  EXPECT_EQ(r.stderr_bytes, "close=0\n");
  EXPECT_EQ(r.files, (FileMap{{"NUL", "upper\r\n"}, {"nul", "lower\r\n"}}));
}

// Standard output appended to the file that the program then OPENs with POSITION='APPEND':
// the console's records reach the file before the unit takes its end.
TEST(GatheredOutput, ConsoleRecordsComeBeforeAnAppendingUnit) {
  for (const char* unbuffered : {"0", "1"}) {
    RunOptions o =
        options_for("write * c1; open 1 file=f.txt position=append; write 1 u1", {}, unbuffered);
    o.args = {"-c", "exec \"$0\" >> f.txt", SCRIPT};
    o.files = {{"f.txt", "x\r\n"}};
    const RunResult r = run_program(SHELL, o);
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(printable(r.files.count("f.txt") ? r.files.at("f.txt") : ""),
              printable("x\r\nc1 u1\r\n\r\n"))
        << "unbuffered=" << unbuffered;
  }
}

// The exit routine closes the units under the CLOSE kind, however many records the unit
// still held; a unit that cannot be written (or whose close() reports the lost write)
// ends the program with status 1, and the program's own clean-up (an exit handler
// registered before the library, a static destructor) still runs.
TEST(GatheredOutput, ExitRoutineFailuresAreCloseAndTheProgramsCleanUpRuns) {
  const std::string cleanup = "atexit\ndestructor\n";
  const Env file_full = with_shim({{"WRITE_FAULT_FD", "files"}, {"WRITE_FAULT_ERRNO", "28"}});
  const struct {
    const char* name;
    const char* records;
    Env env;
    std::string stderr_bytes;
    int status;
  } cases[] = {
      {"one record", "1", file_full, report("F6422: CLOSE(out.txt)", 68) + cleanup, 1},
      {"records in the block", "3000", file_full, report("F6422: CLOSE(out.txt)", 68) + cleanup, 1},
      {"an input-output error", "1", with_shim({{"WRITE_FAULT_FD", "files"}}),
       report("F6423: CLOSE(out.txt)", 69, "Input/output error") + cleanup, 1},
      {"a failed close()", "1", with_shim({{"CLOSE_FAULT_ERRNO", std::to_string(EIO)}}),
       report("F6423: CLOSE(out.txt)", 69, "Input/output error") + cleanup, 1},
      {"nothing fails", "1", with_shim({}), cleanup, 0},
  };
  for (const auto& c : cases) {
    RunOptions o;
    o.args = {c.records};
    o.env = c.env;
    const RunResult r = run_program(CLEANUP_SHIM, o);
    EXPECT_TRUE(r.exited(c.status)) << c.name << "\n" << r.describe();
    EXPECT_EQ(printable(r.stderr_bytes), printable(c.stderr_bytes)) << c.name;
    EXPECT_EQ(r.stdout_bytes, "hello\r\n") << c.name;
  }
}

// A WRITE in a static destructor, after the library's exit routine has run, is written to
// the console like any other record, line end included.
TEST(GatheredOutput, WriteFromAStaticDestructorReachesTheConsole) {
  for (const Stream out : {Stream::Pipe, Stream::File}) {
    RunOptions o;
    o.args = {"1", "write"};
    o.stdout_kind = out;
    const RunResult r = run_program(CLEANUP, o);
    EXPECT_TRUE(r.exited(0)) << r.describe();
    EXPECT_EQ(printable(r.stdout_bytes), printable("hello\r\nfrom destructor\r\n"));
    EXPECT_EQ(r.stderr_bytes, "atexit\ndestructor\n");
  }
}

// Stopped by SIGINT, SIGTERM or SIGHUP after 10,000 records to a file: every whole record
// is there in order, none is cut, and the process ends by the signal.
TEST(GatheredOutput, InterruptingSignalsKeepEveryWholeRecord) {
  for (const auto& [name, number] :
       {std::pair{"INT", SIGINT}, std::pair{"TERM", SIGTERM}, std::pair{"HUP", SIGHUP}}) {
    RunOptions o;
    o.args = {name};
    o.stdout_kind = Stream::File;
    const RunResult r = run_program(test_program_path("interrupted"), o);
    EXPECT_EQ(r.signal, number) << name << "\n" << r.error;
    // Records end with CR LF, the last one's line end may still be pending.
    const std::string& out = r.stdout_bytes;
    size_t at = 0;
    int count = 0;
    while (at < out.size()) {
      char number_text[16];
      std::snprintf(number_text, sizeof number_text, "%06d", count + 1);
      std::string record = std::string("record ") + number_text;
      record.resize(199, '.');
      if (out.compare(at, record.size(), record) != 0) break;
      at += record.size();
      ++count;
      if (out.compare(at, 2, "\r\n") == 0) at += 2;
    }
    EXPECT_EQ(at, out.size()) << name << ": record " << count + 1
                              << " is cut or wrong: " << printable(out.substr(at, 40));
    EXPECT_GE(count, 10000) << name;
  }
}

// Standard output on the null device, which nobody reads back, gets the program's
// records in one write.
TEST(GatheredOutput, TheNullDeviceGetsOneWrite) {
  RunOptions o;
  o.stdin_bytes = "10\n5\n3\n9\n1\n7\n2\n8\n4\n6\n10\n";
  o.stdout_kind = Stream::Path;
  o.stdout_path = "/dev/null";
  o.env = with_shim({{"WRITE_COUNT_FILE", "writes"}});
  // The sanitizer build links the programs dynamically and makes no copies of them.
  std::string sortvec = test_program_path("sortvec_dynamic");
  if (access(sortvec.c_str(), X_OK) != 0) sortvec = program_path("sortvec");
  const RunResult r = run_program(sortvec, o);
  EXPECT_TRUE(r.exited(0)) << r.describe();
  EXPECT_EQ(r.files.count("writes") ? r.files.at("writes") : "", "1");
}

// Console records go into the gathered block by a quick copy while they fit, and through
// the handle's plain write where the block fills, where a WRITE asks for its status and
// where nothing is gathered: random records of every kind (carriage controls, empty
// records, records longer than the record buffer, list-directed and formatted WRITEs of
// edge and random values) give the same bytes gathered, to a pipe and to a file, as with
// every record written as it ends.
TEST(GatheredOutput, QuicklyGatheredRecordsAreTheRecordsWrittenOneByOne) {
  for (const char* seed : {"1", "20261213"}) {
    RunResult results[3];
    for (int way = 0; way < 3; ++way) {
      RunOptions o;
      o.args = {"@random", seed, "25000"};
      o.stdout_kind = way == 1 ? Stream::File : Stream::Pipe;
      o.env = {{"RTLIB_UNBUFFERED", way == 2 ? "1" : "0"}};
      results[way] = run_program(test_program_path("console_records"), o);
      EXPECT_TRUE(results[way].exited(0)) << "seed " << seed << ": " << results[way].describe();
    }
    const std::string& unbuffered = results[2].stdout_bytes;
    EXPECT_GT(unbuffered.size(), 4u * 65536) << "seed " << seed;  // many blocks fill
    EXPECT_TRUE(results[0].stdout_bytes == unbuffered) << "seed " << seed << ", to a pipe";
    EXPECT_TRUE(results[1].stdout_bytes == unbuffered) << "seed " << seed << ", to a file";
  }
}

// Random scripts of console, file and standard-error WRITEs, OPEN, CLOSE and READs run
// gathered and with RTLIB_UNBUFFERED=1 give the same bytes in every stream and file, the
// same reports and the same status, through a pipe and a file, also when a write of the
// console fails somewhere (half of the runs).
TEST(GatheredOutput, GatheredAndUnbufferedRunsCannotBeToldApart) {
  std::mt19937 random(20261213);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int errors[] = {ENOSPC, EIO, EACCES, EPIPE};
  std::string input;
  for (int i = 1; i <= 40; ++i) input += std::to_string(i) + (i % 3 == 0 ? "\n" : " ");
  for (int run = 0; run < 24; ++run) {
    std::string script = "open 9 file=ERR";
    bool open[4] = {};
    const int statements = 4 + pick(14);
    for (int s = 0; s < statements; ++s) {
      const int unit = 1 + pick(3);
      const std::string u = std::to_string(unit);
      std::string st;
      switch (pick(10)) {
        case 0: st = "write * w" + std::to_string(s); break;
        case 1: st = "?write * q" + std::to_string(s); break;
        case 2: st = "write * " + std::string(150 + pick(100), 'L'); break;
        case 3: st = pick(2) ? "read *" : "?read * 2"; break;
        case 4: st = "write 9 e" + std::to_string(s); break;
        case 5:
          st = open[unit]
                   ? "write " + u + " r" + std::to_string(s)
                   : "open " + u + " file=f" + u + ".txt" + (pick(2) ? " position=append" : "");
          open[unit] = true;
          break;
        case 6:
          if (!open[unit]) continue;
          st = pick(3) ? "close " + u : "close " + u + " delete";
          open[unit] = false;
          break;
        case 7:
          if (!open[unit]) continue;
          st = "?read " + u;
          break;
        case 8: st = "writef * (I5) " + std::to_string(pick(99999)); break;
        default:
          if (!open[unit]) continue;
          st = "fill " + u + " " + std::to_string(1 + pick(5));
          break;
      }
      script += "; " + st;
    }
    const bool failing = run % 2 == 1;
    const Env env = failing ? console_fault(errors[pick(4)], pick(400)) : with_shim({});
    const Stream out = pick(2) ? Stream::Pipe : Stream::File;
    RunResult results[2];
    for (int unbuffered = 0; unbuffered < 2; ++unbuffered) {
      RunOptions o = options_for(script, env, unbuffered ? "1" : "0", "console");
      o.stdin_bytes = input;
      o.stdout_kind = out;
      o.files = {{"f1.txt", "11 12\r\n13\r\n"}, {"f2.txt", "21\r\n"}};
      results[unbuffered] = run_program(SCRIPT_SHIM, o);
    }
    const RunResult& gathered = results[0];
    const RunResult& unbuffered = results[1];
    const std::string where = "script: " + script + (failing ? " (failing)" : "");
    ASSERT_EQ(gathered.error, "") << where;
    EXPECT_EQ(printable(gathered.stdout_bytes), printable(unbuffered.stdout_bytes)) << where;
    EXPECT_EQ(printable(gathered.stderr_bytes), printable(unbuffered.stderr_bytes)) << where;
    EXPECT_EQ(gathered.exit_status, unbuffered.exit_status) << where;
    EXPECT_EQ(gathered.files, unbuffered.files) << where;
  }
}

}  // namespace
}  // namespace rtlib::test
