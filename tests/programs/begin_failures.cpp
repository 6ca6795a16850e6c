// A statement that fails at its begin call, followed as a program follows it: its items
// and its end, then one more READ and WRITE. Arguments:
//   CAUSE WHERE [status] [after]
// CAUSE  unit: unit number 40000 (out of range); advance: the advance keyword "X";
//        size: a READ with the advance keyword "YES" and a size variable
// WHERE  read: a READ of an integer and a 3-character text;
//        nested: a WRITE begun inside a list-directed WRITE of 'outer', 1, 'after', 2
//        (the failed statement's items 'inner' and 99 come between 1 and 'after')
// status the failed statement asks for its status (flags -1 for the unit number, the
//        error-branch bit otherwise); without it the error is reported
// after  a WRITE of 'earlier' runs first
// Then it reads one integer from the console and writes one record:
//   begin=S items=S,S end=S [outer=S] v=V text=[TTT] size=N next=N
#include <cstdio>
#include <cstring>
#include <string>

#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

struct Statuses {
  int32_t begin = 0;
  int32_t item1 = 0;
  int32_t item2 = 0;
  int32_t end = 0;
};

void write_text(const char* text) {
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char(text, static_cast<int32_t>(std::strlen(text)));
  io_write_end();
}

}  // namespace

extern "C" int program_main(void) {
  const int argc = rtlib::process_state.argc;
  char** argv = rtlib::process_state.argv;
  if (argc < 3) return 2;
  const std::string cause = argv[1];
  const bool read = std::string(argv[2]) == "read";
  bool status = false;
  bool after = false;
  for (int a = 3; a < argc; ++a) {
    status = status || std::string(argv[a]) == "status";
    after = after || std::string(argv[a]) == "after";
  }

  const int32_t unit = cause == "unit" ? 40000 : (read ? DEFAULT_INPUT_UNIT : DEFAULT_OUTPUT_UNIT);
  const char* adv = cause == "advance" ? "X" : (cause == "size" ? "YES" : nullptr);
  const auto adv_len = static_cast<int32_t>(adv != nullptr ? std::strlen(adv) : 0);
  const int32_t branch = read ? 4 : 1;
  const int32_t flags = status ? (cause == "unit" ? -1 : branch) : 0;

  if (after) write_text("earlier");

  Statuses s;
  int32_t outer = 0;
  int32_t v = 7;
  char text[3] = {'.', '.', '.'};
  int32_t size = 5;
  if (read) {
    int32_t* size_var = cause == "size" ? &size : nullptr;
    s.begin = io_read_begin(unit, nullptr, 0, adv, adv_len, size_var, flags);
    s.item1 = io_in_i4(&v);
    s.item2 = io_in_char(text, 3);
    s.end = io_read_end();
  } else {
    io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
    io_out_char("outer", 5);
    io_out_i4(1);
    s.begin = io_write_begin(unit, nullptr, 0, adv, adv_len, flags);
    s.item1 = io_out_char("inner", 5);
    s.item2 = io_out_i4(99);
    s.end = io_write_end();
    io_out_char("after", 5);
    io_out_i4(2);
    outer = io_write_end();
  }

  int32_t next = 0;
  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  io_in_i4(&next);
  io_read_end();

  char line[200];
  std::snprintf(line, sizeof line, "begin=%d items=%d,%d end=%d", s.begin, s.item1, s.item2, s.end);
  std::string shown = line;
  if (!read) shown += " outer=" + std::to_string(outer);
  std::snprintf(line, sizeof line, " v=%d text=[%.3s] size=%d next=%d", v, text, size, next);
  shown += line;
  write_text(shown.c_str());
  return 0;
}
