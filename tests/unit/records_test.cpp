// The record layer on real handles: console carriage control and long records, console
// and file input split into records, the end-of-file forms, the switch of a file between
// reading and writing, tabbing left into written bytes, and write failures.
#include "rtlib/io/records.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rtlib/io/executor.h"
#include "rtlib/io/handles.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/services/errors.h"
#include "test_support.h"

namespace rtlib {
namespace {

// Checks the record layer against real descriptors (files, pipes, a socket, a pseudo-terminal and
// /dev/full) by driving it as the executor would and comparing the bytes that reach a file or the
// records read back. Records starts the library and handle table for each test and saves the
// second console slot. TearDown restores that slot, frees the units still listed by make_unit,
// then resets exec_state and record_state. A test calls use() to begin a statement, then runs
// put_chars, output_record_end, begin_writing, end_writing, next_char or fill_record inside
// caught(). caught() turns a raised StatementUnwind into its status, so success (0) and failures
// are both compared with the constants here.
constexpr int32_t STATUS_EOF = -1;
constexpr int32_t STATUS_LINE_TOO_LONG = 6407;  // code 53
constexpr int32_t STATUS_REFUSED = 6421;        // code 67
constexpr int32_t STATUS_DISK_FULL = 6422;      // code 68
constexpr int32_t STATUS_INTERNAL_END = 6600;   // code 89
// Negative statuses come back from caught unchanged; -2 is what the tests expect once a written
// record passes recl, or 1024 bytes when recl is 0.
constexpr int32_t STATUS_OVERFLOW = -2;

// How InputIsSplitIntoRecords delivers a case's bytes: through a pipe whose writer is already
// closed, or through a file made on disk and opened for reading.
enum class Source { Pipe, File };

class Records : public ::testing::Test, protected test::TempFiles {
 protected:
  // handles_init must succeed before the second console slot is read, so the slot saved is the one
  // TearDown puts back; an empty dir_ stops the test before any file is made.
  void SetUp() override {
    test::start_library();
    ASSERT_TRUE(handles_init());
    second_console_ = unit_table.unit[SECOND_CONSOLE_SLOT];
    ASSERT_FALSE(dir_.empty());
  }
  // The console slot is restored and the listed units freed before both statement states are reset
  // and the handle table rebuilt, so the next test starts without this test's units, end-of-file
  // marks or carried characters.
  void TearDown() override {
    unit_table.unit[SECOND_CONSOLE_SLOT] = second_console_;
    for (Unit* u : units_) free_unit(u);
    exec_state.reset();
    record_state.reset();
    handles_init();
  }

  // Allocates a unit whose record buffer holds capacity bytes and lists it for TearDown. Terminal
  // and internal units get X_COLUMN_ONE, so the first character of each written record acts as
  // carriage control; other kinds get X_LIST_CC, under which ConsoleCarriageControl expects that
  // character written as data.
  Unit* make_unit(int32_t kind, int32_t handle, int32_t capacity) {
    Unit* u = allocate_unit(capacity);
    set_unit_name(u, "test");
    u->kind = kind;
    u->handle = handle;
    u->xflags = (kind == KIND_TERMINAL || kind == KIND_INTERNAL) ? X_COLUMN_ONE : X_LIST_CC;
    units_.push_back(u);
    return u;
  }

  // Starts a statement on u as the executor does.
  static void use(Unit* u, StatementKind kind) {
    exec_state.unit = u;
    exec_state.kind = kind;
    exec_state.writing = kind == StatementKind::Write;
    exec_state.format = nullptr;
    record_state.pending_blanks = 0;
    record_state.record_column = 0;
    record_state.write_start = 0;
    record_state.positioned = 0;
    record_state.column_offset = 0;
    record_state.emitter = put_chars;
  }

  // Runs f under a recovery point with an error branch: answers 0 or the raised status.
  static int32_t caught(const std::function<void()>& f) {
    RecoveryPoint recovery;
    exec_state.err_branch = true;
    try {
      f();
      exec_state.err_branch = false;
      return 0;
    } catch (const StatementUnwind& unwind) {
      return unwind.status;
    }
  }

  // A handle reading the given bytes from a pipe whose writer has finished.
  static int32_t pipe_with(const std::string& bytes) {
    // All bytes are written in one call before any reading starts, so an input must fit in the
    // pipe's buffer; closing the writer means reads see the bytes and then end of input. Answers
    // -1 if no pipe can be made.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const int32_t writer = handle_enter(fds[1]);
    file_write(writer, bytes.data(), static_cast<int32_t>(bytes.size()));
    file_close(writer);
    return handle_enter(fds[0]);
  }

  // Makes standard input look like a terminal or like redirected input.
  static void stdin_is_device(bool device) {
    // Console input looks at this flag on standard input, not at the unit's own handle: with it
    // set, a pipe-fed console unit rejects a 131-character line, and without it a 300-character
    // line arrives whole.
    HandleEntry* e = handle_table.entry(0);
    e->flags = device ? (e->flags | HANDLE_DEVICE) : (e->flags & ~HANDLE_DEVICE);
  }

  // A console unit writing into a fresh file; the file's path is left in out_path.
  Unit* console_to_file(std::string& out_path) {
    // The path is shared by every case of a test, so the old file is removed first and OPEN_NEW
    // creates it empty.
    out_path = path("console.out");
    std::remove(out_path.c_str());
    const int32_t h = file_open(out_path.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0);
    Unit* u = make_unit(KIND_TERMINAL, h, CONSOLE_BUFFER_SIZE);
    return u;
  }

  // One WRITE statement of one record on u.
  static int32_t write_statement(Unit* u, const std::string& text) {
    // The record may fill the whole buffer, since last is its final index. After the record end,
    // line_ended is cleared, because a set line_ended makes the next record skip its pending line
    // end, as the "line ended by close" cases show.
    use(u, StatementKind::Write);
    return caught([&] {
      u->last = u->record_capacity - 1;
      put_chars(static_cast<int32_t>(text.size()), text.data());
      output_record_end(u->kind)();
      u->line_ended = 0;
    });
  }

  // Reads records as an engine does: characters up to CR or LF, the record end stepped
  // back over, then the record finished. Each record shows how it ended.
  struct ReadResult {
    std::vector<std::string> records;
    // 0 when all requested records were read, otherwise the status raised (STATUS_EOF for the end
    // of input); records then holds only those finished before it.
    int32_t status;
  };
  // next_char is expected to hand back the record's line end itself. step_back leaves that
  // character for input_record_end to consume. Input that stops without a line end shows as
  // "<LF>", as the "last line without LF" cases expect.
  static ReadResult read_records(Unit* u, int count) {
    ReadResult r;
    use(u, StatementKind::Read);
    r.status = caught([&] {
      for (int i = 0; i < count; ++i) {
        std::string record;
        for (;;) {
          const int c = next_char();
          if (c == '\r' || c == '\n') {
            record += c == '\r' ? "<CR>" : "<LF>";
            step_back();
            break;
          }
          record += static_cast<char>(c);
        }
        r.records.push_back(record);
        input_record_end(u->kind)();
      }
    });
    return r;
  }

  // Units TearDown frees; a test that frees a unit itself must erase it here first, or TearDown
  // would free it again.
  std::vector<Unit*> units_;
  // The unit found in SECOND_CONSOLE_SLOT at SetUp, put back in TearDown whatever a test stored
  // there.
  Unit* second_console_ = nullptr;
};

TEST_F(Records, ConsoleCarriageControl) {
  // The bytes expected for a '1' start; they are the same whether or not a line end is pending, so
  // a pending CR LF is not written before them.
  const std::string FORM_FEED_START = "\r\n\f\r \r";
  // pending sets UNIT_OUTPUT_MODE for an earlier record whose CR LF is still owed; line_ended 1
  // says a close already wrote it. Example: "pending, '0'" shows the owed CR LF, then one more for
  // the '0', then "abc".
  const struct {
    const char* name;
    uint32_t xflags;
    bool pending;
    int32_t line_ended;
    std::string record;
    std::string shown;
  } cases[] = {
      {"first record, '1'", X_COLUMN_ONE, false, 0, "1abc", FORM_FEED_START + "abc"},
      {"first record, '0'", X_COLUMN_ONE, false, 0, "0abc", "\r\nabc"},
      {"first record, '+'", X_COLUMN_ONE, false, 0, "+abc", "\rabc"},
      {"first record, blank", X_COLUMN_ONE, false, 0, " abc", "abc"},
      {"first record, other character", X_COLUMN_ONE, false, 0, "xabc", "abc"},
      {"first record, empty", X_COLUMN_ONE, false, 0, "", ""},
      {"pending, blank", X_COLUMN_ONE, true, 0, " abc", "\r\nabc"},
      {"pending, '0'", X_COLUMN_ONE, true, 0, "0abc", "\r\n\r\nabc"},
      {"pending, '1'", X_COLUMN_ONE, true, 0, "1abc", FORM_FEED_START + "abc"},
      {"pending, '+'", X_COLUMN_ONE, true, 0, "+abc", "\rabc"},
      {"pending, empty", X_COLUMN_ONE, true, 0, "", "\r\n"},
      {"line ended by close, blank", X_COLUMN_ONE, true, 1, " abc", "abc"},
      {"line ended by close, '1'", X_COLUMN_ONE, true, 1, "1abc", FORM_FEED_START + "abc"},
      {"list control, first", X_LIST_CC, false, 0, "1abc", "1abc"},
      {"list control, pending", X_LIST_CC, true, 0, " abc", "\r\n abc"},
  };
  for (const auto& c : cases) {
    std::string out;
    // Each case gets a freshly created file, so shown is the whole output of exactly one record.
    Unit* u = console_to_file(out);
    u->xflags = c.xflags;
    if (c.pending) u->flags |= UNIT_OUTPUT_MODE;
    u->line_ended = c.line_ended;
    EXPECT_EQ(write_statement(u, c.record), 0) << c.name;
    EXPECT_EQ(contents(out), c.shown) << c.name;
    EXPECT_TRUE(u->flags & UNIT_OUTPUT_MODE) << c.name;  // its own line end is pending
    file_close(u->handle);
  }
}

TEST_F(Records, ConsoleRecordsLeaveTheirLineEndPending) {
  std::string out;
  Unit* u = console_to_file(out);
  write_statement(u, " first");
  // The record's own CR LF is held back: it is written only when the next record starts.
  EXPECT_EQ(contents(out), "first");
  write_statement(u, " second");
  write_statement(u, "0third");
  // " second" first pays first's CR LF; "0third" pays second's CR LF and adds one more for the
  // blank line, giving two in a row.
  EXPECT_EQ(contents(out), "first\r\nsecond\r\n\r\nthird");
}

TEST_F(Records, LongConsoleRecordIsWrittenInBufferSizedPieces) {
  std::string out;
  Unit* u = console_to_file(out);
  // 300 characters: the carriage control '1' followed by 299 letters.
  std::string text = "1";
  for (int i = 1; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  use(u, StatementKind::Write);
  u->last = u->record_capacity - 1;
  // Fields arrive one after another; the buffer is written whenever it is full.
  put_chars(100, text.data());
  // 100 characters still fit in the 132-byte console buffer, so nothing has been written yet.
  EXPECT_EQ(contents(out).size(), 0u);
  put_chars(100, text.data() + 100);
  // At 132 bytes the buffer is full and is written: the form-feed start for the '1' and the 131
  // letters after it; the other 68 of the 200 stay buffered.
  EXPECT_EQ(contents(out), "\r\n\f\r \r" + text.substr(1, 131));
  put_chars(100, text.data() + 200);
  // A second full buffer of 132 letters is written; 36 of the 300 remain, and 1 + 131 + 132 + 36 =
  // 300.
  EXPECT_EQ(contents(out).size(), 6u + 131 + 132);
  output_record_end(KIND_TERMINAL)();
  EXPECT_EQ(contents(out), "\r\n\f\r \r" + text.substr(1));
  // The record end writes the last 36 letters and resets the column, so the next record counts
  // from its start.
  EXPECT_EQ(record_state.record_column, 0);
}

// One input case: kind also picks the buffer size (console or file), stdin_device sets
// HANDLE_DEVICE on standard input, and records and status are what ten record reads must give.
struct InputCase {
  const char* name;
  Source source;
  int32_t kind;
  bool stdin_device;
  std::string input;
  std::vector<std::string> records;
  int32_t status;
};

TEST_F(Records, InputIsSplitIntoRecords) {
  // Longer than the 132-byte console buffer, yet expected as one record when input is redirected.
  const std::string long_line(300, 'x');
  // a1000 and its CR LF end at byte 1002, so b100 runs from 1002 to 1102 and is split across the
  // 1024-byte file buffer.
  const std::string a1000(1000, 'a');
  const std::string b100(100, 'b');
  // On a console unit, a line whose Ctrl-Z sits just before its line end ends the input, and the
  // earlier characters of that line are lost. This holds even when a 132-byte read cuts the line,
  // and lines before it in the same read are still delivered. A Ctrl-Z followed by other
  // characters is data, and so is the file unit's Ctrl-Z.
  const InputCase cases[] = {
      {"redirected, CR LF",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       "12\r\n34\r\n",
       {"12<CR>", "34<CR>"},
       STATUS_EOF},
      {"redirected, LF",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       "12\n34\n",
       {"12<LF>", "34<LF>"},
       STATUS_EOF},
      {"redirected, last line without LF",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       "12\r\n34",
       {"12<CR>", "34<LF>"},
       STATUS_EOF},
      {"redirected, empty", Source::Pipe, KIND_TERMINAL, false, "", {}, STATUS_EOF},
      {"redirected from a file",
       Source::File,
       KIND_TERMINAL,
       false,
       "1 2\r\n3\r\n",
       {"1 2<CR>", "3<CR>"},
       STATUS_EOF},
      {"Ctrl-Z CR LF loses the digits",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       "12\x1a\r\n",
       {},
       STATUS_EOF},
      {"Ctrl-Z LF loses the digits", Source::Pipe, KIND_TERMINAL, true, "12\x1a\n", {}, STATUS_EOF},
      {"lines before a Ctrl-Z line in one read",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       "5\r\n6\r\n12\x1a\r\n",
       {"5<CR>", "6<CR>"},
       STATUS_EOF},
      {"Ctrl-Z line in the middle of a read",
       Source::File,
       KIND_TERMINAL,
       false,
       "5\r\n12\x1a\r\n9\r\n",
       {"5<CR>"},
       STATUS_EOF},
      // A Ctrl-Z line cut by the 132-byte read is still the end of file.
      {"Ctrl-Z line split after its CR",
       Source::File,
       KIND_TERMINAL,
       false,
       std::string(128, 'a') + "\r\n\x1a\r\n9\r\n",
       {std::string(128, 'a') + "<CR>"},
       STATUS_EOF},
      {"Ctrl-Z LF line split after the Ctrl-Z",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       std::string(129, 'a') + "\r\n\x1a\n9\n",
       {std::string(129, 'a') + "<CR>"},
       STATUS_EOF},
      {"Ctrl-Z at the end of a read followed by data is data",
       Source::File,
       KIND_TERMINAL,
       false,
       std::string(129, 'a') + "\r\n\x1a" + "2\r\n",
       {std::string(129, 'a') + "<CR>",
        "\x1a"
        "2<CR>"},
       STATUS_EOF},
      {"Ctrl-Z without line end is data",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       "1\x1a"
       "2\r\n",
       {"1\x1a"
        "2<CR>"},
       STATUS_EOF},
      {"long redirected line arrives whole",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       long_line + "\r\ny\r\n",
       {long_line + "<CR>", "y<CR>"},
       STATUS_EOF},
      {"long redirected last line without LF",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       long_line,
       {long_line + "<LF>"},
       STATUS_EOF},
      {"typed line longer than the buffer",
       Source::Pipe,
       KIND_TERMINAL,
       true,
       std::string(140, '7') + "\n",
       {},
       STATUS_LINE_TOO_LONG},
      // A console line holds 130 characters: a terminal's LF alone leaves room for 131
      // in the buffer, but they are one too many.
      {"typed line of 131 characters",
       Source::Pipe,
       KIND_TERMINAL,
       true,
       std::string(131, '7') + "\n",
       {},
       STATUS_LINE_TOO_LONG},
      {"typed line of 130 characters",
       Source::Pipe,
       KIND_TERMINAL,
       true,
       std::string(130, '7') + "\n",
       {std::string(130, '7') + "<LF>"},
       STATUS_EOF},
      {"line of 130 characters with CR LF from a device",
       Source::Pipe,
       KIND_TERMINAL,
       true,
       std::string(130, '7') + "\r\n",
       {std::string(130, '7') + "<CR>"},
       STATUS_EOF},
      {"file record across the buffer boundary",
       Source::File,
       KIND_FORMATTED_SEQUENTIAL,
       false,
       a1000 + "\r\n" + b100 + "\r\nc\r\n",
       {a1000 + "<CR>", b100 + "<CR>", "c<CR>"},
       STATUS_EOF},
      {"file, last line without LF",
       Source::File,
       KIND_FORMATTED_SEQUENTIAL,
       false,
       "x\r\ny",
       {"x<CR>", "y<LF>"},
       STATUS_EOF},
      // The buffer holds 1024 bytes: the line is used up with the buffer and the refill
      // finds the end of the file.
      {"file, last line without LF ending with the buffer",
       Source::File,
       KIND_FORMATTED_SEQUENTIAL,
       false,
       a1000 + "\r\n" + std::string(22, 'y'),
       {a1000 + "<CR>", std::string(22, 'y') + "<LF>"},
       STATUS_EOF},
      {"redirected, long last line without LF ending with the buffer",
       Source::Pipe,
       KIND_TERMINAL,
       false,
       std::string(2 * CONSOLE_BUFFER_SIZE, 'z'),
       {std::string(2 * CONSOLE_BUFFER_SIZE, 'z') + "<LF>"},
       STATUS_EOF},
      {"file, Ctrl-Z is data",
       Source::File,
       KIND_FORMATTED_SEQUENTIAL,
       false,
       "\x1a\r\n",
       {"\x1a<CR>"},
       STATUS_EOF},
  };
  for (const InputCase& c : cases) {
    stdin_is_device(c.stdin_device);
    int32_t h;
    if (c.source == Source::Pipe) {
      h = pipe_with(c.input);
    } else {
      const std::string f = make_file("input", c.input);
      h = file_open(f.c_str(), OPEN_READ, SHARE_DENYNONE, 0);
    }
    // Console units get CONSOLE_BUFFER_SIZE, the 132-byte buffer the comments above rely on; file
    // units get FILE_BUFFER_SIZE.
    const int32_t capacity = c.kind == KIND_TERMINAL ? CONSOLE_BUFFER_SIZE : FILE_BUFFER_SIZE;
    Unit* u = make_unit(c.kind, h, capacity);
    // Ten reads exceed the record count of each case, so each case ends by raising its status and
    // records holds everything delivered.
    const ReadResult r = read_records(u, 10);
    EXPECT_EQ(r.records, c.records) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    file_close(h);
  }
}

TEST_F(Records, EndOfFileStaysOnAFileUnitAndIsClearedOnTheConsole) {
  const std::string f = make_file("one", "1\r\n");
  Unit* file_unit = make_unit(KIND_FORMATTED_SEQUENTIAL,
                              file_open(f.c_str(), OPEN_READ, SHARE_DENYNONE, 0), FILE_BUFFER_SIZE);
  // The second read meets the end of the one-line file.
  EXPECT_EQ(read_records(file_unit, 2).status, STATUS_EOF);
  EXPECT_TRUE(file_unit->flags & UNIT_EOF);

  stdin_is_device(false);
  Unit* console = make_unit(KIND_TERMINAL, pipe_with("5\r\n12\x1a\r\n"), CONSOLE_BUFFER_SIZE);
  EXPECT_EQ(read_records(console, 2).status, STATUS_EOF);
  // After the Ctrl-Z line's end of file the console unit is not marked, so a later READ on it goes
  // on reading, as the next test shows.
  EXPECT_FALSE(console->flags & UNIT_EOF);
}

TEST_F(Records, ReadingAfterAConsoleEndOfFileGoesOnAfterTheCtrlZLine) {
  stdin_is_device(false);
  Unit* u =
      make_unit(KIND_TERMINAL, pipe_with("5\r\n1\x1a\n9\r\n\x1a\r\n7\r\n"), CONSOLE_BUFFER_SIZE);
  // Each READ stops at the next end: "1^Z LF" ends the first after "5", "^Z CR LF" ends the second
  // after "9", the real end of the pipe ends the third after "7", and a fourth READ finds no
  // records at all.
  const std::vector<std::vector<std::string>> expected = {{"5<CR>"}, {"9<CR>"}, {"7<CR>"}, {}};
  for (const auto& records : expected) {
    const ReadResult r = read_records(u, 10);
    EXPECT_EQ(r.records, records);
    EXPECT_EQ(r.status, STATUS_EOF);
  }
}

// Input from a pipe, a socket or a terminal in non-canonical mode: the reading end (a
// handle) and the descriptor the test writes to.
struct Feed {
  // A handle for the unit; -1 means the feed could not be made.
  int32_t reader = -1;
  // A plain descriptor, closed by the writing thread when its pieces are sent.
  int writer = -1;
};

// A pipe or socket pair gives its first descriptor to the unit. A pseudo-terminal has echo and
// canonical mode turned off with VMIN 1 and VTIME 0, so a read returns once one byte is there
// instead of waiting for a line. The unit reads the slave side and the test writes to the master.
// An unknown kind or a failed call answers the default Feed with reader -1.
Feed make_feed(const std::string& kind) {
  int fds[2] = {-1, -1};
  if (kind == "pipe" && pipe(fds) == 0) return {handle_enter(fds[0]), fds[1]};
  if (kind == "socket" && socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
    return {handle_enter(fds[0]), fds[1]};
  }
  int master;
  int slave;
  if (kind == "terminal" && openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    termios t;
    tcgetattr(slave, &t);
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &t);
    return {handle_enter(slave), master};
  }
  return {};
}

// Writes the pieces with a pause after each, then closes the writing end.
std::thread write_pieces(int fd, std::vector<std::string> pieces) {
  // The pieces are moved into the thread. The 100 ms pause after each lets the reader see them in
  // separate reads, and closing fd after the last piece ends the input.
  return std::thread([fd, pieces = std::move(pieces)] {
    for (const std::string& piece : pieces) {
      (void)!write(fd, piece.data(), piece.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    close(fd);
  });
}

// A record ends at a line end whatever the input: a line arriving in pieces is one record
// (only a terminal in canonical mode delivers whole lines by itself), and lines typed
// ahead on a non-canonical terminal stay for the next records.
TEST_F(Records, LinesInPiecesAreWholeRecordsWhateverTheInput) {
  const struct {
    const char* kind;
    bool device;
    std::vector<std::string> pieces;
    std::vector<std::string> records;
  } cases[] = {
      {"pipe", false, {"12", "34\n"}, {"1234<LF>"}},
      {"socket", false, {"12", "34\n"}, {"1234<LF>"}},
      {"terminal", true, {"12", "34\n"}, {"1234<LF>"}},
      {"terminal", true, {"5\n6\n"}, {"5<LF>", "6<LF>"}},
  };
  for (const auto& c : cases) {
    const Feed feed = make_feed(c.kind);
    ASSERT_GE(feed.reader, 0) << c.kind;
    stdin_is_device(c.device);
    Unit* u = make_unit(KIND_TERMINAL, feed.reader, CONSOLE_BUFFER_SIZE);
    std::thread writer = write_pieces(feed.writer, c.pieces);
    // Reading exactly the expected number of records means no read waits for more input, so the
    // status is 0; the join follows so the writer has finished before the next case reuses state.
    const ReadResult r = read_records(u, static_cast<int>(c.records.size()));
    writer.join();
    EXPECT_EQ(r.records, c.records) << c.kind;
    EXPECT_EQ(r.status, 0) << c.kind;
    file_close(feed.reader);
  }
}

TEST_F(Records, FirstWriteCutsAnExistingFile) {
  const std::string f = make_file("existing", std::string(5000, 'o'));
  Unit* u = make_unit(KIND_FORMATTED_SEQUENTIAL,
                      file_open(f.c_str(), OPEN_READWRITE, SHARE_DENYNONE, 0), FILE_BUFFER_SIZE);
  EXPECT_EQ(contents(f).size(), 5000u);  // opening leaves it alone
  use(u, StatementKind::Write);
  // The unit has read nothing, so writing starts at offset 0 and begin_writing cuts away
  // everything after it.
  ASSERT_EQ(caught(begin_writing), 0);
  EXPECT_EQ(contents(f), "");
  u->last = u->record_capacity - 1;
  put_chars(4, " abc");
  output_record_end(KIND_FORMATTED_SEQUENTIAL)();
  EXPECT_EQ(contents(f), "");  // records wait in the buffer
  ASSERT_EQ(caught(end_writing), 0);
  // The leading blank stays because file units are made with X_LIST_CC, and the record end adds CR
  // LF; end_writing is what writes the buffered record.
  EXPECT_EQ(contents(f), " abc\r\n");
}

TEST_F(Records, WriteAfterReadingGoesOnAfterTheRecordsRead) {
  const struct {
    const char* name;
    std::string initial;
    int records_read;
    std::string after;
  } cases[] = {
      {"after the first record", "aa\r\nbb\r\ncc\r\n", 1, "aa\r\n new\r\n"},
      {"after a last line without LF", "aa\r\nbb", 2, "aa\r\nbb new\r\n"},
      {"at the start", "aa\r\nbb\r\n", 0, " new\r\n"},
  };
  // Each case reads some records and then writes one. The new record replaces everything after the
  // records read. After a last line without LF it follows "bb" directly, with no line end between
  // them.
  for (const auto& c : cases) {
    const std::string f = make_file("mixed", c.initial);
    Unit* u = make_unit(KIND_FORMATTED_SEQUENTIAL,
                        file_open(f.c_str(), OPEN_READWRITE, SHARE_DENYNONE, 0), FILE_BUFFER_SIZE);
    // Reading exactly records_read records hits no end of file, so the status is 0; with 0 nothing
    // is read and the write starts at offset 0.
    EXPECT_EQ(read_records(u, c.records_read).status, 0) << c.name;
    use(u, StatementKind::Write);
    EXPECT_EQ(caught([&] {
                begin_writing();
                u->last = u->record_capacity - 1;
                put_chars(4, " new");
                output_record_end(KIND_FORMATTED_SEQUENTIAL)();
                end_writing();
              }),
              0)
        << c.name;
    EXPECT_EQ(contents(f), c.after) << c.name;
    file_close(u->handle);
  }
}

TEST_F(Records, WriteFailuresRaiseTheirErrors) {
  const std::string read_only = make_file("ro", "keep me\r\n");
  const struct {
    const char* name;
    int32_t kind;
    std::string file;
    int32_t access;
    bool cut_first;
    int32_t status;
  } cases[] = {
      {"file on a full disk", KIND_FORMATTED_SEQUENTIAL, "/dev/full", OPEN_WRITE, false,
       STATUS_DISK_FULL},
      {"console on a full disk", KIND_TERMINAL, "/dev/full", OPEN_WRITE, false, STATUS_DISK_FULL},
      {"cutting a file opened for reading", KIND_FORMATTED_SEQUENTIAL, read_only, OPEN_READ, true,
       STATUS_REFUSED},
  };
  for (const auto& c : cases) {
    const int32_t h = file_open(c.file.c_str(), c.access, SHARE_DENYNONE, 0);
    Unit* u = make_unit(c.kind, h, c.kind == KIND_TERMINAL ? 132 : 1024);
    // Without cut_first the unit already counts as writing, so begin_writing is skipped and the
    // failure comes from writing the record itself; /dev/full fails every write for lack of space.
    if (!c.cut_first) u->flags |= UNIT_OUTPUT_MODE;
    use(u, StatementKind::Write);
    const int32_t status = caught([&] {
      // begin_writing on a handle opened only for reading is refused before anything is written,
      // which the final check of the file's contents confirms.
      if (c.cut_first) begin_writing();
      u->last = u->record_capacity - 1;
      put_chars(4, " abc");
      output_record_end(c.kind)();
      // Console output is written at the record end, but file records wait in the buffer, so only
      // end_writing reaches /dev/full for the file unit.
      if (c.kind != KIND_TERMINAL) end_writing();
    });
    EXPECT_EQ(status, c.status) << c.name;
    file_close(h);
  }
  EXPECT_EQ(contents(read_only), "keep me\r\n");
}

// With recl 10 and nonadvancing output, 10 characters fit and the 11th overflows. With recl 0 the
// limit is 1024 even though the buffer holds 2048, so 1025 characters overflow. No record end is
// needed to raise it.
TEST_F(Records, SequentialRecordLengthIsEnforced) {
  const struct {
    const char* name;
    int32_t capacity;
    int32_t recl;
    bool nonadvancing;
    int32_t count;
    int32_t status;
  } cases[] = {
      {"nonadvancing within recl", 1024, 10, true, 10, 0},
      {"nonadvancing beyond recl", 1024, 10, true, 11, STATUS_OVERFLOW},
      {"no recl, within 1024", 2048, 0, false, 1024, 0},
      {"no recl, beyond 1024", 2048, 0, false, 1025, STATUS_OVERFLOW},
  };
  for (const auto& c : cases) {
    const std::string f = path("recl");
    std::remove(f.c_str());
    Unit* u =
        make_unit(KIND_FORMATTED_SEQUENTIAL,
                  file_open(f.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0), c.capacity);
    u->recl = c.recl;
    u->flags |= UNIT_OUTPUT_MODE;
    if (c.nonadvancing) u->xflags |= X_NONADVANCE;
    use(u, StatementKind::Write);
    const std::string text(static_cast<size_t>(c.count), 'r');
    EXPECT_EQ(caught([&] {
                u->last = u->record_capacity - 1;
                put_chars(c.count, text.data());
              }),
              c.status)
        << c.name;
    file_close(u->handle);
  }
}

TEST_F(Records, TabLeftIntoBytesAlreadyWrittenRewritesThemInTheFile) {
  const std::string f = path("tabbed");
  Unit* u = make_unit(KIND_FORMATTED_SEQUENTIAL,
                      file_open(f.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0), 16);
  u->flags |= UNIT_OUTPUT_MODE;
  use(u, StatementKind::Write);
  ASSERT_EQ(caught([&] {
              u->last = u->record_capacity - 1;
              put_chars(20, "ABCDEFGHIJKLMNOPQRST");  // 16 bytes reach the file
              // A move left to column 10, then 8 characters.
              record_state.positioned = 1;
              record_state.emitter = put_chars_tabbed;
              u->col_mark = 20;
              record_state.column_offset = -10;
              // Column mark 20 with offset -10 puts the 8 characters at columns 11 to 18. Six of
              // them fall on K to P, already in the file, and are rewritten there; two replace Q
              // and R in the buffer, leaving S and T.
              put_chars_tabbed(8, "xxxxxxxx");
              output_record_end(KIND_FORMATTED_SEQUENTIAL)();
              end_writing();
            }),
            0);
  EXPECT_EQ(contents(f), "ABCDEFGHIJxxxxxxxxST\r\n");
}

TEST_F(Records, InternalRecordsAreElementsOfTheVariable) {
  // Ten characters plus the NUL that EXPECT_STREQ relies on; the unit sees two elements of 5.
  char variable[11] = "##########";
  Unit* u = make_unit(KIND_INTERNAL, 0, 0);
  // The unit borrows the variable without owning it, and last 4 limits a record to its first
  // element.
  auto point_at_variable = [&] {
    u->record = reinterpret_cast<uint8_t*>(variable);
    u->owns_record = false;
    u->record_capacity = 10;
    u->recl = 5;
    u->last = 4;
    u->pos = 0;
  };
  point_at_variable();
  use(u, StatementKind::Write);
  EXPECT_EQ(caught([&] {
              put_chars(2, "ab");
              output_record_end(KIND_INTERNAL)();
              put_chars(3, "cde");
              output_record_end(KIND_INTERNAL)();
            }),
            0);
  // Each record end pads its element with blanks to the 5 characters of recl: "ab" becomes "ab   "
  // and "cde" becomes "cde  ".
  EXPECT_STREQ(variable, "ab   cde  ");
  EXPECT_EQ(caught([&] { put_chars(1, "f"); }), STATUS_INTERNAL_END);  // no element left

  point_at_variable();
  use(u, StatementKind::Write);
  EXPECT_EQ(caught([&] { put_chars(6, "123456"); }), STATUS_INTERNAL_END);
  // Only five characters of "123456" land before the error is raised; the sixth is not written.
  EXPECT_EQ(std::string(variable, 5), "12345");  // nothing past the element
}

TEST_F(Records, DirectRecordIsPaddedAndPlacedByNumber) {
  const std::string f = path("direct");
  const int32_t h = file_open(f.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0);
  Unit* u = make_unit(KIND_FORMATTED_DIRECT, h, 1024);
  u->recl = 12;
  use(u, StatementKind::Write);
  EXPECT_EQ(caught([&] {
              u->pos = 0;
              // Records number from 1 and are 12 bytes long, so record 3 starts at offset 24; the
              // 24 bytes before it are a hole that reads back as zeros.
              position_direct(3);
              put_chars(3, "abc");
              output_record_end(KIND_FORMATTED_DIRECT)();
            }),
            0);
  // "abc" is padded with blanks to 10 bytes so that the CR LF ends the 12-byte record: 3 + 7 + 2 =
  // 12.
  EXPECT_EQ(contents(f), std::string(24, '\0') + "abc       \r\n");
  // Record 0 is outside the numbering and is refused with an error status.
  EXPECT_EQ(caught([] { position_direct(0); }), 6000 + 311);  // code 37
}

// A unit freed while the record state still refers to it (a held end of file, a carried
// Ctrl-Z) leaves no reference behind.
TEST_F(Records, FreedUnitIsForgotten) {
  stdin_is_device(false);
  // One 132-byte read: a line, a Ctrl-Z line, and a Ctrl-Z cut from its line end.
  const std::string input = "5\r\n12\x1a\r\n" + std::string(123, 'x') + "\x1a";
  Unit* u = make_unit(KIND_TERMINAL, pipe_with(input), CONSOLE_BUFFER_SIZE);
  // Reading "5" leaves the Ctrl-Z line's end of file held and the trailing Ctrl-Z carried for this
  // unit.
  EXPECT_EQ(read_records(u, 1).status, 0);
  ASSERT_EQ(record_state.held_end_of_file, u);
  ASSERT_EQ(record_state.carry_unit, u);
  file_close(u->handle);
  // Removed from units_ before being freed here, so TearDown does not free it a second time.
  std::erase(units_, u);
  free_unit(u);
  EXPECT_EQ(record_state.held_end_of_file, nullptr);
  EXPECT_EQ(record_state.carry_unit, nullptr);
  EXPECT_EQ(record_state.carry_count, 0);
}

// A file unit beyond the file-size limit fails as on a full disk, and the file keeps every
// byte that was written before the limit.
TEST_F(Records, FileSizeLimitIsDiskFull) {
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const std::string f = path("limited");
  Unit* u = make_unit(KIND_FORMATTED_SEQUENTIAL,
                      file_open(f.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0),
                      FILE_BUFFER_SIZE);
  // Each record is 98 letters plus CR LF, 100 bytes, so the 1500-byte limit falls exactly after
  // the 15th of 26 records.
  std::string written;
  rlimit limit = saved;
  limit.rlim_cur = 1500;
  // Only the soft limit is lowered, and it is restored before any check, so later tests and the
  // reading of the file are not limited.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  use(u, StatementKind::Write);
  const int32_t status = caught([&] {
    begin_writing();
    u->last = u->record_capacity - 1;
    for (char c = 'a'; c <= 'z'; ++c) {
      const std::string record(98, c);
      put_chars(98, record.data());
      output_record_end(KIND_FORMATTED_SEQUENTIAL)();
      written += record + "\r\n";
    }
    end_writing();
  });
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(status, STATUS_DISK_FULL);
  // The first 1024-byte buffer is written whole, and the next write gets only 476 bytes in before
  // the limit; together that is exactly 1500.
  EXPECT_EQ(contents(f), written.substr(0, 1500));
  file_close(u->handle);
}

// Direct-access records are placed by 64-bit offsets: record 3,000,000 of 1000 bytes lies
// beyond 2 GiB (the file is sparse, so no disk room is needed).
TEST_F(Records, DirectRecordBeyond2GiB) {
  const std::string f = path("direct_large");
  const int32_t h = file_open(f.c_str(), OPEN_READWRITE | OPEN_NEW, SHARE_DENYNONE, 0);
  Unit* u = make_unit(KIND_FORMATTED_DIRECT, h, FILE_BUFFER_SIZE);
  u->recl = 1000;
  constexpr int32_t RECORD = 3000000;
  // (3,000,000 − 1) × 1000 = 2,999,999,000, above 2^31 = 2,147,483,648; the product is taken in 64
  // bits.
  constexpr int64_t OFFSET = int64_t{RECORD - 1} * 1000;
  use(u, StatementKind::Write);
  ASSERT_EQ(caught([&] {
              position_direct(RECORD);
              put_chars(5, "far 1");
              output_record_end(KIND_FORMATTED_DIRECT)();
            }),
            0);
  EXPECT_EQ(std::filesystem::file_size(f), static_cast<uintmax_t>(OFFSET + 1000));
  // The offset after the write is the end of the record, and the short record is padded to its
  // full 1000 bytes, as the file size shows.
  EXPECT_EQ(u->file_offset, OFFSET + 1000);

  use(u, StatementKind::Read);
  std::string back;
  ASSERT_EQ(caught([&] {
              position_direct(RECORD);
              // last −1 marks the buffer empty, so the first next_char has to fill it from the
              // record's position.
              u->last = -1;
              u->pos = 0;
              for (int i = 0; i < 5; ++i) back += static_cast<char>(next_char());
            }),
            0);
  EXPECT_EQ(back, "far 1");
  EXPECT_EQ(u->file_offset, OFFSET + 1000);
}

// A sequential file that passes 2 GiB, written and read back through a unit, then written
// again after the records read: positions past 2 GiB neither overflow nor wrap. The file
// is sparse up to a little below 2 GiB, and the unit starts there, as one that has been
// through the records before; its records then cross the 2 GiB boundary.
TEST_F(Records, SequentialFileBeyond2GiBWrittenAndReadBack) {
  // Record i holds its number in 10 digits, 988 letters and CR LF: 1000 bytes.
  constexpr int32_t RECORD_SIZE = 1000;
  constexpr int32_t TEXT_SIZE = RECORD_SIZE - 2;
  constexpr int64_t FIRST = (int64_t{1} << 31) / RECORD_SIZE - 1500;  // 1.5 MB below 2 GiB
  constexpr int64_t RECORDS = 3000;
  // FIRST is 2,145,983, so START is 2,145,983,000, which is 1,500,648 bytes below 2^31; TOTAL is
  // 2,148,983,000, which is 1,499,352 bytes above it.
  constexpr int64_t START = FIRST * RECORD_SIZE;
  constexpr int64_t TOTAL = (FIRST + RECORDS) * RECORD_SIZE;
  static_assert(START < (int64_t{1} << 31) && TOTAL > (int64_t{1} << 31) + (int64_t{1} << 20));
  auto make_record = [](int64_t i, char(&record)[RECORD_SIZE + 1]) {
    // snprintf also writes a NUL at index 10, which the memset overwrites; the extra array element
    // is room for that NUL.
    std::snprintf(record, sizeof record, "%010lld", static_cast<long long>(i));
    std::memset(record + 10, 'a' + static_cast<int>(i % 26), TEXT_SIZE - 10);
    std::memcpy(record + TEXT_SIZE, "\r\n", 2);
  };
  // A unit on the file, positioned at START.
  const std::string f = path("large");
  // Seeks the handle and sets file_offset to the same START, because the unit keeps its own offset
  // and both must agree before any read or write.
  auto unit_at_start = [&](int32_t flags) {
    const int32_t h = file_open(f.c_str(), flags, SHARE_DENYNONE, 0);
    EXPECT_EQ(file_seek(h, START, SEEK_FROM_START), START);
    Unit* u = make_unit(KIND_FORMATTED_SEQUENTIAL, h, FILE_BUFFER_SIZE);
    u->file_offset = START;
    return u;
  };
  char record[RECORD_SIZE + 1];
  // Creates the file empty and then extends it to START without writing, so only the 3000 records
  // take disk room.
  std::fclose(std::fopen(f.c_str(), "wb"));
  std::filesystem::resize_file(f, START);  // a hole: nothing written
  Unit* out = unit_at_start(OPEN_READWRITE);
  use(out, StatementKind::Write);
  ASSERT_EQ(caught([&] {
              begin_writing();
              out->last = out->record_capacity - 1;
              for (int64_t i = FIRST; i < FIRST + RECORDS; ++i) {
                // Each record is a separate statement, so column state is reset between records
                // while last, set once, keeps the whole buffer usable.
                use(out, StatementKind::Write);  // one WRITE per record
                make_record(i, record);
                put_chars(TEXT_SIZE, record);
                output_record_end(KIND_FORMATTED_SEQUENTIAL)();
              }
              end_writing();
            }),
            0);
  EXPECT_EQ(out->file_offset, TOTAL);
  file_close(out->handle);
  ASSERT_EQ(std::filesystem::file_size(f), static_cast<uintmax_t>(TOTAL));

  // Read back chunk by chunk, each compared with the records it should hold, up to the
  // last chunk.
  Unit* in = unit_at_start(OPEN_READWRITE);
  use(in, StatementKind::Read);
  int64_t next_record = FIRST;
  int32_t at = RECORD_SIZE;  // bytes of `record` compared so far
  int64_t read_total = 0;
  int64_t mismatches = 0;
  ASSERT_EQ(caught([&] {
              while (read_total < TOTAL - START) {
                // Each fill_record brings the next chunk into the buffer. The chunk is compared
                // piece by piece with the expected records, and a new expected record is built
                // each time the previous one has been fully matched, since chunks need not start
                // on record boundaries.
                fill_record();
                const int32_t n = in->last + 1;
                for (int32_t done = 0; done < n;) {
                  if (at == RECORD_SIZE) {
                    make_record(next_record++, record);
                    at = 0;
                  }
                  const int32_t piece = std::min(n - done, RECORD_SIZE - at);
                  if (std::memcmp(in->record + done, record + at, piece) != 0) ++mismatches;
                  done += piece;
                  at += piece;
                }
                read_total += n;
              }
            }),
            0);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(read_total, TOTAL - START);
  EXPECT_EQ(in->file_offset, TOTAL);

  // Having read up to the first record boundary of the last chunk, a WRITE cuts the file
  // there and its record follows.
  const int64_t chunk_start = TOTAL - (in->last + 1);
  // Rounds the start of the last chunk up to a multiple of 1000. For example, a chunk starting at
  // 2,148,981,500 gives a boundary of 2,148,982,000, and pos becomes 500.
  const int64_t boundary = (chunk_start + RECORD_SIZE - 1) / RECORD_SIZE * RECORD_SIZE;
  ASSERT_GT(boundary, int64_t{1} << 31);
  in->pos = static_cast<int32_t>(boundary - chunk_start);
  use(in, StatementKind::Write);
  ASSERT_EQ(caught([&] {
              begin_writing();
              in->last = in->record_capacity - 1;
              put_chars(4, " end");
              output_record_end(KIND_FORMATTED_SEQUENTIAL)();
              end_writing();
            }),
            0);
  // " end" plus CR LF is 6 bytes, and the write cuts off whatever followed the boundary.
  EXPECT_EQ(in->file_offset, boundary + 6);
  file_close(in->handle);
  EXPECT_EQ(std::filesystem::file_size(f), static_cast<uintmax_t>(boundary + 6));
  FILE* tail = std::fopen(f.c_str(), "rb");
  ASSERT_NE(tail, nullptr);
  char bytes[RECORD_SIZE + 6];
  fseeko(tail, boundary - RECORD_SIZE, SEEK_SET);
  const size_t got = std::fread(bytes, 1, sizeof bytes, tail);
  std::fclose(tail);
  std::filesystem::remove(f);
  // Record i starts at i × 1000, so the last record before the boundary is boundary / 1000 − 1,
  // and it must be intact just before the new record.
  make_record(boundary / RECORD_SIZE - 1, record);
  EXPECT_EQ(std::string(bytes, got), std::string(record, RECORD_SIZE) + " end\r\n");
}

}  // namespace
}  // namespace rtlib
