// Statements begun where they cannot run, as a program would begin them: inside a READ
// between its item calls, or a READ inside a WRITE that is collecting its items.
// Arguments: SCENARIO [status]
//   write-in-read  a WRITE between the two items of a READ of two integers
//   read-in-write  a READ of one integer between the items of a WRITE of 'outer', 1, 'after', 2
//   read-in-write-unended  the same, but the READ's end call is forgotten; the program
//                  ends after the WRITE's end call
//   open-in-read   an OPEN of unit 21 to "inside.txt" between the two items of a READ
//   close-in-read  a CLOSE of unit 5 between the two items of a READ
//   CALL-alone     after a READ and a WRITE, one call with no begin call before it: CALL is
//                  read-end, write-end, in-item or out-item (reported: the program ends)
// status: the refused statement asks for its status; without it the error is reported.
// Then one more READ of an integer and a WRITE of what happened:
//   inner=S[,S,S] a=A b=B next=N
#include <cstring>
#include <string>

#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

int32_t open_inside(int32_t flags) {
  return io_open(21, "inside.txt", 10, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
                 nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
                 nullptr, 0, nullptr, 0, nullptr, 0, flags);
}

}  // namespace

extern "C" int program_main(void) {
  const int argc = rtlib::process_state.argc;
  char** argv = rtlib::process_state.argv;
  if (argc < 2) return 2;
  const std::string scenario = argv[1];
  const bool status = argc > 2 && std::strcmp(argv[2], "status") == 0;

  if (scenario.ends_with("-alone")) {
    int32_t v = 0;
    io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
    io_in_i4(&v);
    io_read_end();
    io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
    io_out_i4(v);
    io_write_end();
    if (scenario == "read-end-alone") io_read_end();
    if (scenario == "write-end-alone") io_write_end();
    if (scenario == "in-item-alone") io_in_i4(&v);
    if (scenario == "out-item-alone") io_out_i4(v);
    return 0;
  }

  std::string inner;
  int32_t a = 0;
  int32_t b = 0;
  if (scenario.starts_with("read-in-write")) {
    io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
    io_out_char("outer", 5);
    io_out_i4(1);
    inner = std::to_string(
        io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, status ? 4 : 0));
    inner += ',';
    inner += std::to_string(io_in_i4(&a));
    if (scenario == "read-in-write") {
      inner += ',';
      inner += std::to_string(io_read_end());
    }
    io_out_char("after", 5);
    io_out_i4(2);
    io_write_end();
    if (scenario == "read-in-write-unended") return 0;
  } else {
    io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
    io_in_i4(&a);
    if (scenario == "write-in-read") {
      inner = std::to_string(io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, status));
      inner += ',';
      inner += std::to_string(io_out_i4(99));
      inner += ',';
      inner += std::to_string(io_write_end());
    } else if (scenario == "open-in-read") {
      inner = std::to_string(open_inside(status));
    } else if (scenario == "close-in-read") {
      inner = std::to_string(io_close(5, nullptr, 0, status));
    }
    io_in_i4(&b);
    io_read_end();
  }

  int32_t next = 0;
  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  io_in_i4(&next);
  io_read_end();
  const std::string shown = "inner=" + inner + " a=" + std::to_string(a) +
                            " b=" + std::to_string(b) + " next=" + std::to_string(next);
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char(shown.c_str(), static_cast<int32_t>(shown.size()));
  io_write_end();
  return 0;
}
