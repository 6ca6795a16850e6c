// Fuzz target: OPEN specifiers. One to three OPEN statements, each with any unit number and
// any keyword texts and lengths for its specifiers (a keyword of any specifier in any case
// with trailing blanks, raw bytes, or absent), each maybe followed by a WRITE and a CLOSE
// with any status text; then the exit routine closes what is left. Everything runs in a
// scratch directory; file names may not climb out of it ("/" becomes "_") and do not begin
// like a scratch name ("Z" becomes "z"), so that every ZZ file is a scratch file. Checked: every
// statement answers 0 or an error number (its errors come back as statuses); a unit that
// OPEN connected to a file has that file in the directory; after the exit routine nothing
// was created outside the directory, no scratch file is left in it, and the process holds
// exactly the descriptors it held before.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/input_file.h"
#include "rtlib/io/unit_table.h"
#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

using rtlib::fuzz::check;

constexpr const char* WORDS[] = {
    "OLD",    "NEW",        "SCRATCH",   "REPLACE",   "UNKNOWN",     "ASIS",       "REWIND",
    "APPEND", "SEQUENTIAL", "DIRECT",    "FORMATTED", "UNFORMATTED", "BINARY",     "NULL",
    "ZERO",   "READWRITE",  "READ",      "WRITE",     "NONE",        "APOSTROPHE", "QUOTE",
    "YES",    "NO",         "COLUMNONE", "LIST",      "DENYNONE",    "COMPAT",     "DENYRD",
    "DENYWR", "DENYRW",     "KEEP",      "DELETE"};
constexpr const char* NAMES[] = {"a.dat", "b.dat", " a.dat ", "CON",     "NUL",  "USER",
                                 "ERR",   "PRN",   "prn.txt", "err.txt", "COM1", "nul.x",
                                 ".",     "",      "  ",      "con.",    "LINE"};
constexpr int32_t UNITS[] = {20, 21, 0, 5, 6, -1, NO_UNIT, 32767, 32768, -32767, 7, 20};

// Counts the entries of a directory (without "." and ".."); calls f with each name.
template <typename F>
int32_t each_entry(const std::string& dir, F f) {
  DIR* d = opendir(dir.c_str());
  check(d != nullptr, "the directory can be listed");
  int32_t n = 0;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    ++n;
    f(std::string(e->d_name));
  }
  closedir(d);
  return n;
}

int32_t open_descriptors() {
  return each_entry("/proc/self/fd", [](const std::string&) {});
}

struct Scratch {
  std::string parent;
  std::string work;
  Scratch() {
    char name[] = "/tmp/rtlib_open_fuzz_XXXXXX";
    check(mkdtemp(name) != nullptr, "the scratch parent is made");
    parent = name;
    work = parent + "/work";
    check(mkdir(work.c_str(), 0700) == 0 && chdir(work.c_str()) == 0, "the scratch directory");
  }
  ~Scratch() { std::filesystem::remove_all(parent); }
};

// A text specifier: its bytes live in the vector of texts of the iteration.
struct Text {
  const char* text = nullptr;
  int32_t length = 0;
};

class Statement {
 public:
  Statement(rtlib::fuzz::FuzzInput& in, std::vector<std::string>& texts) : in_(in), texts_(texts) {}

  Text name() {
    switch (in_.take_in(0, 3)) {
      case 0: return {};
      case 1: return keep(NAMES[in_.take_in(0, std::size(NAMES) - 1)]);
      default: return raw(true);
    }
  }
  Text word() {
    switch (in_.take_in(0, 3)) {
      case 0: return {};
      case 1: {
        std::string w = WORDS[in_.take_in(0, std::size(WORDS) - 1)];
        const uint8_t how = in_.take<uint8_t>();
        if (how & 1) w[0] = static_cast<char>(w[0] - 'A' + 'a');
        w.append(how >> 5, ' ');
        return keep(w);
      }
      default: return raw(false);
    }
  }
  const int32_t* number(int32_t& slot) {
    switch (in_.take_in(0, 3)) {
      case 0: return nullptr;
      case 1: slot = in_.take_in(-2, 2000); return &slot;
      default: slot = in_.take<int32_t>(); return &slot;
    }
  }

 private:
  Text keep(const std::string& s) {
    texts_.push_back(s);
    return {texts_.back().data(), static_cast<int32_t>(texts_.back().size())};
  }
  // Raw bytes, with a length that may be shorter than them or negative.
  Text raw(bool file_name) {
    std::string s = in_.text(static_cast<size_t>(in_.take_in(0, 24)));
    if (file_name) {
      for (char& c : s) c = c == '/' ? '_' : c == 'Z' ? 'z' : c;
    }
    const int32_t cut = in_.take_in(-3, 3);
    Text t = keep(s);
    if (cut < 0) t.length = cut;
    if (cut > 0 && cut <= t.length) t.length -= cut;
    return t;
  }

  rtlib::fuzz::FuzzInput& in_;
  std::vector<std::string>& texts_;
};

int32_t open_statement(int32_t unit, Statement& s) {
  int32_t recl = 0, buffer = 0, focus = 0;
  const Text file = s.name(), status = s.word(), access = s.word(), form = s.word();
  const int32_t* const r = s.number(recl);
  const Text blank = s.word(), position = s.word(), action = s.word(), delim = s.word();
  const Text pad = s.word();
  const int32_t* const b = s.number(buffer);
  const Text cc = s.word();
  const int32_t* const f = s.number(focus);
  const Text mode = s.word(), share = s.word(), title = s.word();
  return io_open(unit, file.text, file.length, status.text, status.length, access.text,
                 access.length, form.text, form.length, r, blank.text, blank.length, position.text,
                 position.length, action.text, action.length, delim.text, delim.length, pad.text,
                 pad.length, b, cc.text, cc.length, f, mode.text, mode.length, share.text,
                 share.length, title.text, title.length, 1);
}

bool valid_status(int32_t status) { return status >= 0; }

// The connected unit of number n in slots 1 to 61, or null.
rtlib::Unit* connected(int32_t n) {
  for (int32_t slot = rtlib::FIRST_FILE_SLOT; slot <= rtlib::LAST_FILE_SLOT; ++slot) {
    if (rtlib::unit_table.unit[slot] != nullptr && rtlib::unit_table.number[slot] == n) {
      return rtlib::unit_table.unit[slot];
    }
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  static char* arguments[] = {const_cast<char*>("open_fuzz"), const_cast<char*>("arg1.dat"),
                              const_cast<char*>("arg1.dat"), const_cast<char*>("arg2.dat")};
  const int32_t descriptors = open_descriptors();
  rtlib::fuzz::FuzzInput in(data, size);
  rtlib::fuzz::start_library_with_handles();
  // Blank names take the program arguments; there are enough for every statement, so that
  // no OPEN asks at the console.
  rtlib::process_state.argc = static_cast<int32_t>(std::size(arguments));
  rtlib::process_state.argv = arguments;
  rtlib::process_state.next_argument = 1;

  std::vector<std::string> texts;
  texts.reserve(64);  // the texts stay where they are while the statements use them
  const int32_t statements = in.take_in(1, 3);
  for (int32_t i = 0; i < statements; ++i) {
    const int32_t unit = UNITS[in.take_in(0, std::size(UNITS) - 1)];
    Statement s(in, texts);
    const int32_t opened = open_statement(unit, s);
    check(valid_status(opened), "OPEN answers 0 or an error number");
    const uint8_t then = in.take<uint8_t>();
    rtlib::Unit* u = connected(unit);
    if (opened == 0 && u != nullptr && u->handle >= 3) {
      // Every name but the null device's is a file in the directory.
      check(strcasecmp(u->name, "NUL") == 0 || access(u->name, F_OK) == 0,
            "a unit connected to a file has its file");
      if (then & 1) {
        io_write_begin(unit, nullptr, 0, nullptr, 0, 1);
        io_out_char("x", 1);
        check(valid_status(io_write_end()), "WRITE answers 0 or an error number");
      }
    }
    if (then & 2) {
      const Text status = s.word();
      check(valid_status(io_close(unit, status.text, status.length, 1)),
            "CLOSE answers 0 or an error number");
    }
  }
  rtlib::rtlib_exit_routine();
  rtlib::handles_release();
  rtlib::process_state.argv = nullptr;
  rtlib::process_state.argc = 0;

  check(each_entry(scratch.parent, [](const std::string&) {}) == 1,
        "nothing is created outside the scratch directory");
  each_entry(scratch.work, [](const std::string& name) {
    check(name.rfind("ZZ", 0) != 0, "no scratch file is left");
    std::remove(name.c_str());
  });
  check(open_descriptors() == descriptors, "no descriptor is left open");
  return 0;
}
