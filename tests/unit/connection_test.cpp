// OPEN and CLOSE in the test process, in a directory of their own: the OPEN list with its
// defaults, the keyword errors, the status rules and the fallback, devices, the same-file
// check and reconnection, slots, close dispositions, appending, the program arguments as
// file names, and the exit routine closing every unit.
#include "rtlib/io/connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "rtlib/io/executor.h"
#include "rtlib/io/open_statement.h"
#include "rtlib/io/records.h"
#include "rtlib/io/statement_builder.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/rtlib.h"
#include "rtlib/services/errors.h"
#include "rtlib/services/startup.h"
#include "test_support.h"
#include "tests/programs/open_words.h"

namespace rtlib {
namespace {

constexpr int32_t CATCH = 1;

class Connection : public ::testing::Test, protected test::TempFiles {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    test::start_library();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    process_state.argc = 0;
    process_state.argv = nullptr;
    process_state.next_argument = 1;
  }
  void TearDown() override {
    rtlib_exit_routine();  // closes every unit: scratch files go
    process_state.argc = 0;
    process_state.argv = nullptr;
    (void)!chdir(cwd_);
  }

  static int32_t open(const std::string& words, int32_t unit = 20) {
    return test::OpenWords(words).open(unit, CATCH);
  }
  static int32_t close(int32_t unit, const char* status = nullptr) {
    return io_close(unit, status, status != nullptr ? static_cast<int32_t>(std::strlen(status)) : 0,
                    CATCH);
  }
  static int32_t write(int32_t unit, const std::string& text) {
    io_write_begin(unit, nullptr, 0, nullptr, 0, CATCH);
    io_out_char(text.data(), static_cast<int32_t>(text.size()));
    return io_write_end();
  }
  // The unit connected to number n in slots 1 to 61, or null.
  static Unit* connected(int32_t n) {
    for (int32_t slot = FIRST_FILE_SLOT; slot <= LAST_FILE_SLOT; ++slot) {
      if (unit_table.unit[slot] != nullptr && unit_table.number[slot] == n) {
        return unit_table.unit[slot];
      }
    }
    return nullptr;
  }
  static bool exists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

  // The OPEN list of the specifiers, or "error N" for the code a check raised.
  static std::string encode(const std::string& words, int32_t flags = 0) {
    test::OpenWords specifiers(words);
    RecoveryPoint recovery;
    exec_state.err_branch = true;
    try {
      OpenList list;
      build_open_list(specifiers.args(20, flags), list);
      return dump_open_list(list.bytes);
    } catch (const StatementUnwind& unwind) {
      return "error " + std::to_string(unwind.status);
    }
  }

  char cwd_[4096] = {};
};

TEST_F(Connection, OpenListCarriesEverySpecifierWithItsDefault) {
  const std::string DEFAULTS = " position=1 access=2 form=2 recl=1024 blank=1 delim=3 pad=1";
  const struct {
    const char* name;
    const char* words;
    int32_t flags;
    std::string list;
    int32_t disposition;
  } cases[] = {
      {"powtab's OPEN", "file=izlaz.dat", 0,
       "hdr=24 unit=20 file='izlaz.dat' status=4" + DEFAULTS + " end", CLOSE_KEEP},
      {"no name: scratch", "", 0, "hdr=04 unit=20 status=3" + DEFAULTS + " end", CLOSE_DELETE},
      {"error branch", "file=a", 1, "hdr=a4 unit=20 file='a' status=4" + DEFAULTS + " end",
       CLOSE_KEEP},
      {"USER without a status is deleted", "file=' user '", 0,
       "hdr=24 unit=20 file=' user ' status=4" + DEFAULTS + " end", CLOSE_DELETE},
      {"USER with a status is kept", "file=USER status=old", 0,
       "hdr=24 unit=20 file='USER' status=2" + DEFAULTS + " end", CLOSE_KEEP},
      {"direct access: unformatted, the record length given", "file=d access=direct recl=80", 0,
       "hdr=24 unit=20 file='d' status=4 position=1 access=1 form=3 recl=80 blank=1 delim=3 "
       "pad=1 end",
       CLOSE_KEEP},
      {"binary sequential: 65536", "file=b form=binary", 0,
       "hdr=24 unit=20 file='b' status=4 position=1 access=2 form=1 recl=65536 blank=1 delim=3 "
       "pad=1 end",
       CLOSE_KEEP},
      {"a record length of 0 is not encoded", "file=a recl=0", 0,
       "hdr=24 unit=20 file='a' status=4 position=1 access=2 form=2 blank=1 delim=3 pad=1 end",
       CLOSE_KEEP},
      {"position append appends", "file=a position=append", 0,
       "hdr=24 unit=20 file='a' status=4 position=3 access=3 form=2 recl=1024 blank=1 delim=3 "
       "pad=1 end",
       CLOSE_KEEP},
      {"position append with sequential access given", "file=a access=sequential position=APPEND",
       0,
       "hdr=24 unit=20 file='a' status=4 position=3 access=3 form=2 recl=1024 blank=1 delim=3 "
       "pad=1 end",
       CLOSE_KEEP},
      {"every other specifier",
       "file=a status=Scratch blank=zero action=read delim=quote pad=no buffer=700 cc=list "
       "focus=1 mode='write ' share=denyrw title=t",
       0,
       "hdr=24 unit=20 file='a' status=3 position=1 access=2 form=2 recl=1024 blank=2 action=1 "
       "delim=2 pad=0 buffer=700 cc=2 focus=1 action=3 share=4 title='t' end",
       CLOSE_DELETE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.words, c.flags), c.list) << c.name;
    EXPECT_EQ(statement_state.close_disposition, c.disposition) << c.name;
  }
}

// Each row fails with its code, returned as the status; nothing is connected or created.
TEST_F(Connection, KeywordErrorsAndTheirOrder) {
  make_file("a", "old\r\n");
  const struct {
    const char* words;
    int32_t code;
  } cases[] = {
      {"file=n status=bogus", 30},
      {"file=n status=' old'", 30},  // a leading blank never matches
      {"file=n status=ol", 30},
      {"file=n status=oldx", 30},
      {"file=n status=", 30},
      {"file=n status=bogus position=bogus", 30},  // status is checked first
      {"file=n position=end", 208},
      {"file=n access=random", 32},
      {"file=n form=text", 34},
      {"file=n access=direct", 37},
      {"file=n blank=one", 33},
      {"file=n action=readonly", 209},
      {"file=n form=unformatted delim=bogus", 210},  // delimiter with unformatted form first
      {"file=n delim=double", 211},
      {"file=n form=unformatted pad=yes", 212},
      {"file=n pad=maybe", 213},
      {"file=n cc=printer", 214},
      {"file=n mode=append", 31},
      {"file=n share=denyall", 35},
      {"file=n focus=1", 22},
      {"file=n title=t", 24},
      {"file=n recl=-5", 41},
      {"file=n status=scratch", 27},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open(c.words), error_number(c.code)) << c.words;
    EXPECT_EQ(statement_state.io_status, error_number(c.code)) << c.words;
    EXPECT_EQ(connected(20), nullptr) << c.words;
    EXPECT_FALSE(exists("n")) << c.words;
  }
  // Keywords ignore case and trailing blanks.
  for (const char* words : {"file=a status='old  '", "file=a status=Old", "file=a status=oLD",
                            "file=a form=' formatted' status=old"}) {
    const bool leading_blank = std::strstr(words, "' formatted'") != nullptr;
    EXPECT_EQ(open(words), leading_blank ? error_number(34) : 0) << words;
    close(20);
  }
}

TEST_F(Connection, UnitNumberOutOfRangeGivesItsStatusWithoutAReport) {
  const char* name = "x";
  for (const int32_t unit : {32768, -32768, INT32_MIN}) {
    // No error branch: a report would end the test process.
    EXPECT_EQ(io_open(unit, name, 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
                      nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                      nullptr, 0, nullptr, 0, nullptr, 0, 0),
              6314)
        << unit;
    EXPECT_EQ(statement_state.io_status, 6314);
  }
  EXPECT_FALSE(exists("x"));
  EXPECT_EQ(open("file=x", 32767), 0);
  EXPECT_NE(connected(32767), nullptr);
}

TEST_F(Connection, StatusRules) {
  const struct {
    const char* name;
    const char* words;
    bool existing;  // "a.txt" holds "old" before the OPEN
    int32_t code;   // 0: connected
    std::string after;
    bool new_file;  // connected in output mode, so that the first WRITE cuts nothing
  } cases[] = {
      {"new, missing", "file=a.txt status=new", false, 0, "", true},
      {"new, existing", "file=a.txt status=new", true, 61, "old", false},
      {"old, missing", "file=a.txt status=old", false, 62, "<missing>", false},
      {"old, existing", "file=a.txt status=old", true, 0, "old", false},
      {"unknown, missing", "file=a.txt", false, 0, "", true},
      {"unknown, existing", "file=a.txt status=unknown", true, 0, "old", false},
      {"replace, existing", "file=a.txt status=replace", true, 0, "", true},
      {"replace, missing", "file=a.txt status=replace", false, 0, "", true},
  };
  for (const auto& c : cases) {
    std::remove("a.txt");
    if (c.existing) make_file("a.txt", "old");
    EXPECT_EQ(open(c.words), c.code == 0 ? 0 : error_number(c.code)) << c.name;
    EXPECT_EQ(contents(path("a.txt")), c.after) << c.name;
    if (c.code == 0) {
      ASSERT_NE(connected(20), nullptr) << c.name;
      EXPECT_EQ((connected(20)->flags & UNIT_OUTPUT_MODE) != 0, c.new_file) << c.name;
      EXPECT_EQ(connected(20)->kind, KIND_FORMATTED_SEQUENTIAL) << c.name;
    }
    close(20);
  }
}

TEST_F(Connection, ScratchFileIsNamedAfterTheProcessAndDeletedAtClose) {
  char expected[16];
  std::snprintf(expected, sizeof expected, "ZZa%05d", static_cast<int>(getpid() % 100000));
  make_file(expected, "taken");  // the letter moves on to b
  expected[2] = 'b';
  ASSERT_EQ(open(""), 0);
  const Unit* u = connected(20);
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->name, expected);
  EXPECT_TRUE(u->flags & UNIT_DELETE);
  EXPECT_TRUE(exists(expected));
  EXPECT_EQ(close(20), 0);
  EXPECT_FALSE(exists(expected));
  expected[2] = 'a';
  EXPECT_TRUE(exists(expected));
}

TEST_F(Connection, ReadOnlyFileFallsBackToReadingUnlessAnActionIsGiven) {
  make_file("ro.txt", "42\r\n", 0444);
  ASSERT_EQ(open("file=ro.txt"), 0);
  EXPECT_EQ(connected(20)->action, OPEN_ACTION_READ);
  // The first WRITE cuts the file: refused.
  EXPECT_EQ(write(20, "x"), error_number(67));
  EXPECT_EQ(contents(path("ro.txt")), "42\r\n");
  close(20);
  ASSERT_EQ(open("file=ro.txt"), 0);
  int32_t value = 0;
  io_read_begin(20, nullptr, 0, nullptr, 0, nullptr, 4);
  io_in_i4(&value);
  EXPECT_EQ(io_read_end(), 0);
  EXPECT_EQ(value, 42);
  close(20);
  EXPECT_EQ(open("file=ro.txt action=readwrite"), error_number(60));
  EXPECT_EQ(open("file=ro.txt mode=readwrite"), error_number(60));
  EXPECT_EQ(open("file=ro.txt action=read"), 0);
}

TEST_F(Connection, DeviceNames) {
  const struct {
    const char* name;
    DeviceCode device;
  } cases[] = {
      {"CON", DEVICE_CON},         {"con.txt", DEVICE_CON},   {"ERR", DEVICE_ERR},
      {"ERR.", DEVICE_ERR},        {"err.txt", DEVICE_NONE},  {"prn", DEVICE_PRINTER},
      {"Prn.txt", DEVICE_PRINTER}, {"LPT1", DEVICE_PRINTER},  {"lpt1.log", DEVICE_NONE},
      {"USER", DEVICE_USER},       {"user.dat", DEVICE_NONE}, {"nul.x", DEVICE_NUL},
      {"aux", DEVICE_SERIAL},      {"LINE", DEVICE_SERIAL},   {"COM1", DEVICE_SERIAL},
      {"com2", DEVICE_PRINTER},    {"conx", DEVICE_NONE},     {"co", DEVICE_NONE},
      {"dir/con", DEVICE_NONE},    {"a.b.con", DEVICE_NONE},
  };
  for (const auto& c : cases) EXPECT_EQ(device_of(c.name), c.device) << c.name;
}

TEST_F(Connection, DevicesConnect) {
  // Printer and serial names name no device here: not found, and no file is made.
  for (const char* name : {"prn.txt", "PRN", "lpt2", "COM1", "com3.dat", "aux", "LINE"}) {
    EXPECT_EQ(open(std::string("file=") + name), error_number(62)) << name;
    EXPECT_EQ(connected(20), nullptr) << name;
  }
  EXPECT_EQ(contents(path("prn.txt")), "<missing>");
  EXPECT_EQ(contents(path("prn")), "<missing>");

  ASSERT_EQ(open("file=con.txt"), 0);
  Unit* con = connected(20);
  EXPECT_STREQ(con->name, "con");  // the extension is dropped
  EXPECT_EQ(con->handle, 1);
  EXPECT_EQ(con->kind, KIND_TERMINAL);
  EXPECT_EQ(con->record_capacity, CONSOLE_BUFFER_SIZE);
  EXPECT_TRUE(con->flags & UNIT_ON_CONSOLE);
  EXPECT_EQ(open("file=CON", 21), error_number(59));  // held by unit 20
  EXPECT_EQ(open("file=USER blank=zero", 20), 0);     // USER is the console: unit 20 again
  EXPECT_EQ(connected(20), con);
  EXPECT_TRUE(con->flags & UNIT_BLANK_ZERO);

  ASSERT_EQ(open("file=ERR", 22), 0);
  EXPECT_EQ(connected(22)->handle, 2);
  EXPECT_FALSE(connected(22)->flags & UNIT_ON_CONSOLE);
  // The null device: any number of units.
  ASSERT_EQ(open("file=nul", 23), 0);
  ASSERT_EQ(open("file=NUL.dat", 24), 0);
  EXPECT_GE(connected(23)->handle, 3);
  EXPECT_EQ(connected(23)->kind, KIND_TERMINAL);
  EXPECT_EQ(write(23, "gone"), 0);
  // A device needs formatted or binary sequential access.
  EXPECT_EQ(open("file=CON form=unformatted", 25), error_number(13));
  ASSERT_EQ(close(20), 0);
  EXPECT_EQ(open("file=CON form=binary", 25), 0);
  EXPECT_FALSE(connected(25)->flags & UNIT_ON_CONSOLE);
  EXPECT_EQ(contents(path("err.txt")), "<missing>");
  ASSERT_EQ(open("file=err.txt", 26), 0);
  EXPECT_EQ(contents(path("err.txt")), "");
}

TEST_F(Connection, AFileHeldByAnotherNumberIsRefused) {
  make_file("a.txt", "");
  ASSERT_EQ(open("file=a.txt"), 0);
  for (const char* words : {"file=a.txt", "file=./a.txt", "file='  a.txt  '"}) {
    EXPECT_EQ(open(words, 21), error_number(59)) << words;
    EXPECT_EQ(connected(21), nullptr) << words;
  }
}

TEST_F(Connection, ReopeningTheSameFileOnlyChangesItsSettings) {
  constexpr uint32_t SETTINGS =
      X_DELIM_QUOTE | X_DELIM_APOSTROPHE | X_PAD | X_COLUMN_ONE | X_LIST_CC;
  ASSERT_EQ(open("file=a.txt pad=no"), 0);
  Unit* u = connected(20);
  EXPECT_EQ(u->xflags & SETTINGS, X_LIST_CC);
  ASSERT_EQ(write(20, "one"), 0);
  // A file unit keeps list carriage control whatever the statement says.
  const struct {
    const char* words;
    bool blank_zero;
    uint32_t xflags;
  } reopenings[] = {
      {"file=a.txt blank=zero delim=quote cc=columnone", true, X_DELIM_QUOTE | X_PAD | X_LIST_CC},
      {"file=a.txt delim=apostrophe pad=no", false, X_DELIM_APOSTROPHE | X_LIST_CC},
      {"", false, X_PAD | X_LIST_CC},  // no name: the file that unit 20 holds
      {"file=./a.txt", false, X_PAD | X_LIST_CC},
  };
  for (const auto& r : reopenings) {
    ASSERT_EQ(open(r.words), 0) << r.words;
    EXPECT_EQ(connected(20), u) << r.words;  // the same unit, its buffer untouched
    EXPECT_EQ((u->flags & UNIT_BLANK_ZERO) != 0, r.blank_zero) << r.words;
    EXPECT_EQ(u->xflags & SETTINGS, r.xflags) << r.words;
  }
  EXPECT_EQ(open("file=a.txt form=unformatted"), error_number(20));
  EXPECT_EQ(connected(20), u);
  ASSERT_EQ(write(20, "two"), 0);
  close(20);
  EXPECT_EQ(contents(path("a.txt")), " one\r\n two\r\n");
}

TEST_F(Connection, ReconnectingToAnotherFileClosesTheFirst) {
  ASSERT_EQ(open("file=a.txt"), 0);
  ASSERT_EQ(write(20, "one"), 0);
  const Unit* first = connected(20);
  record_state.line_end_added = first;  // as after reading a last line without line end
  ASSERT_EQ(open("file=b.txt"), 0);
  EXPECT_EQ(record_state.line_end_added, nullptr);
  EXPECT_EQ(contents(path("a.txt")), " one\r\n");
  ASSERT_EQ(write(20, "two"), 0);
  ASSERT_EQ(open("", 21), 0);  // a scratch file, deleted when unit 21 is reconnected
  const std::string scratch = connected(21)->name;
  ASSERT_EQ(open("file=c.txt", 21), 0);
  EXPECT_FALSE(exists(scratch));
  close(20);
  EXPECT_EQ(contents(path("b.txt")), " two\r\n");
}

TEST_F(Connection, UnitsTakeTheLowestFreeSlot) {
  for (int32_t n = 1; n <= LAST_FILE_SLOT; ++n) {
    ASSERT_EQ(open("file=f" + std::to_string(n), 100 + n), 0) << n;
  }
  EXPECT_EQ(open("file=extra", 200), error_number(64));
  EXPECT_FALSE(exists("extra"));  // a file this OPEN created goes again
  ASSERT_EQ(close(105), 0);
  ASSERT_EQ(open("file=extra", 200), 0);
  EXPECT_EQ(unit_table.number[5], 200);
}

TEST_F(Connection, CloseDispositions) {
  const struct {
    const char* name;
    const char* open_words;
    const char* status;  // null: the unit's own default
    int32_t code;
    bool kept;
    bool still_connected;
  } cases[] = {
      {"file, default", "file=k.txt", nullptr, 0, true, false},
      {"file, KEEP", "file=k.txt", "KEEP", 0, true, false},
      {"file, DELETE", "file=k.txt", "delete  ", 0, false, false},
      {"file, unknown status", "file=k.txt", "discard", 30, true, true},
      {"file, leading blank", "file=k.txt", " KEEP", 30, true, true},
  };
  for (const auto& c : cases) {
    std::remove("k.txt");
    ASSERT_EQ(open(c.open_words), 0) << c.name;
    ASSERT_EQ(write(20, "rec"), 0) << c.name;
    EXPECT_EQ(close(20, c.status), c.code == 0 ? 0 : error_number(c.code)) << c.name;
    EXPECT_EQ(exists("k.txt"), c.kept) << c.name;
    EXPECT_EQ(connected(20) != nullptr, c.still_connected) << c.name;
    if (c.kept && !c.still_connected) {
      EXPECT_EQ(contents(path("k.txt")), " rec\r\n") << c.name;
    }
    close(20);
  }
  // A scratch file cannot be kept: the unit stays connected, and goes at its next close.
  ASSERT_EQ(open(""), 0);
  const std::string scratch = connected(20)->name;
  EXPECT_EQ(close(20, "KEEP"), error_number(26));
  EXPECT_TRUE(exists(scratch));
  EXPECT_NE(connected(20), nullptr);
  EXPECT_EQ(close(20), 0);
  EXPECT_FALSE(exists(scratch));
  // Nothing to close, or no such number.
  EXPECT_EQ(close(30), 0);
  EXPECT_EQ(close(40000), error_number(40));
}

TEST_F(Connection, AppendingKeepsTheFileAndGoesOnAfterIt) {
  const std::string long_file(3000, 'x');
  const struct {
    const char* name;
    std::string before;
    const char* words;
  } cases[] = {
      {"position append", "one\r\n", "file=a.txt position=append"},
      {"access append", "one\r\n", "file=a.txt access=append"},
      {"write-only", "one\r\n", "file=a.txt access=append action=write"},
      {"longer than the buffer", long_file, "file=a.txt position=append"},
      {"missing file", "<missing>", "file=a.txt position=append"},
  };
  for (const auto& c : cases) {
    std::remove("a.txt");
    if (c.before != "<missing>") make_file("a.txt", c.before);
    ASSERT_EQ(open(c.words), 0) << c.name;
    ASSERT_EQ(write(20, "two"), 0) << c.name;
    close(20);
    const std::string kept = c.before == "<missing>" ? "" : c.before;
    EXPECT_EQ(contents(path("a.txt")), kept + " two\r\n") << c.name;
  }
}

// A formatted WRITE that moves left into bytes already written out of the buffer and then
// fails: the next WRITE goes on after the furthest column, inside the buffer (it once
// wrote in front of the buffer's memory).
TEST_F(Connection, WriteAfterAFailedMoveLeftGoesOnAfterTheRecord) {
  ASSERT_EQ(open("file=a.txt"), 0);
  const char format[] = "(T2000,I1,T1,I1,L2)";  // L2 cannot serve the third integer
  io_write_begin(20, format, -1, nullptr, 0, CATCH);
  for (int32_t v : {7, 8, 9}) io_out_i4_f(v);
  EXPECT_EQ(io_write_end(), error_number(18));
  ASSERT_EQ(write(20, "z"), 0);
  close(20);
  EXPECT_EQ(contents(path("a.txt")), "8" + std::string(1998, ' ') + "7 z\r\n");
}

TEST_F(Connection, RewindOnReopeningStartsAgain) {
  ASSERT_EQ(open("file=a.txt"), 0);
  ASSERT_EQ(write(20, "one"), 0);
  ASSERT_EQ(open("file=a.txt position=rewind"), 0);
  ASSERT_EQ(write(20, "two"), 0);
  close(20);
  EXPECT_EQ(contents(path("a.txt")), " two\r\n");
}

TEST_F(Connection, BufferSizeIsRoundedToWholeBlocks) {
  const struct {
    int32_t asked;
    int32_t capacity;
  } cases[] = {{1, 512}, {512, 512}, {1000, 1024}, {0, 1024}, {-7, 1024}};
  for (const auto& c : cases) {
    ASSERT_EQ(open("file=a.txt buffer=" + std::to_string(c.asked)), 0) << c.asked;
    EXPECT_EQ(connected(20)->record_capacity, c.capacity) << c.asked;
    close(20);
  }
  ASSERT_EQ(open("file=d.txt access=direct form=formatted recl=80"), 0);
  EXPECT_EQ(connected(20)->kind, KIND_FORMATTED_DIRECT);
  EXPECT_EQ(connected(20)->recl, 82);  // room for CR LF
}

// Units without an OPEN take their names from the program arguments, in order; a blank
// name in an OPEN does too.
TEST_F(Connection, ProgramArgumentsNameTheFiles) {
  char program[] = "prog";
  char first[] = "  seven.txt ";
  char second[] = "named.txt";
  char third[] = "eight.txt";
  char* argv[] = {program, first, second, third, nullptr};
  process_state.argc = 4;
  process_state.argv = argv;
  ASSERT_EQ(write(7, "to seven"), 0);
  ASSERT_EQ(open("file='   '"), 0);
  ASSERT_EQ(write(8, "to eight"), 0);
  EXPECT_STREQ(connected(7)->name, "seven.txt");
  EXPECT_STREQ(connected(20)->name, "named.txt");
  EXPECT_STREQ(connected(8)->name, "eight.txt");
  EXPECT_EQ(process_state.next_argument, 4);
  // An implicitly connected file is kept, whatever the last OPEN recorded.
  ASSERT_EQ(open("", 21), 0);
  EXPECT_EQ(connected(7)->close_disposition, CLOSE_KEEP);
  EXPECT_EQ(close(7), 0);
  EXPECT_EQ(contents(path("seven.txt")), " to seven\r\n");
}

// The exit routine closes every unit; one whose output cannot be written is reported and
// the units after it are still written and closed.
TEST_F(Connection, ExitRoutineClosesTheUnitsAfterOneThatFails) {
  make_file("ro.txt", "", 0444);
  ASSERT_EQ(open("file=ro.txt"), 0);  // read-only through the fallback
  ASSERT_EQ(write(20, "lost"), 0);    // an empty file: nothing to cut, the record is buffered
  ASSERT_EQ(open("file=b.txt", 21), 0);
  ASSERT_EQ(write(21, "kept"), 0);
  const int saved_stderr = dup(2);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  dup2(null_fd, 2);  // the report of the failed close
  rtlib_exit_routine();
  dup2(saved_stderr, 2);
  ::close(null_fd);
  ::close(saved_stderr);
  EXPECT_TRUE(process_state.close_failed);
  process_state.close_failed = false;  // else this test process itself would end with 1
  EXPECT_EQ(contents(path("b.txt")), " kept\r\n");
  EXPECT_EQ(contents(path("ro.txt")), "");
}

}  // namespace
}  // namespace rtlib
