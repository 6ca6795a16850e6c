// The end of a program that holds more than the library: a static object whose
// destructor runs after the library's exit routine, and an exit handler registered before
// start-up (so it runs after the library's too); each says so on standard error. The
// program WRITEs "hello" on the console and its records to unit 20 (out.txt), then returns
// 0. Arguments:
//   RECORDS  how many records unit 20 gets (1 when not given)
//   write    the destructor also WRITEs "from destructor" on the console
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

void say(const char* text) { (void)!::write(2, text, std::strlen(text)); }

void write_console(const char* text) {
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char(text, static_cast<int32_t>(std::strlen(text)));
  io_write_end();
}

bool write_from_destructor = false;

struct LastWords {
  ~LastWords() {
    if (write_from_destructor) write_console("from destructor");
    say("destructor\n");
  }
};
LastWords last_words;

void say_atexit() { say("atexit\n"); }
const int registered = std::atexit(say_atexit);

}  // namespace

extern "C" int program_main(void) {
  const int argc = rtlib::process_state.argc;
  char** argv = rtlib::process_state.argv;
  const long records = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
  write_from_destructor = argc > 2 && std::strcmp(argv[2], "write") == 0;
  write_console("hello");
  io_open(20, "out.txt", 7, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0,
          nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0,
          nullptr, 0, 0);
  for (long i = 0; i < records; ++i) {
    const std::string record = "record " + std::to_string(100000 + i);
    io_write_begin(20, nullptr, 0, nullptr, 0, 0);
    io_out_char(record.c_str(), static_cast<int32_t>(record.size()));
    io_write_end();
  }
  return registered == 0 ? 0 : 2;
}
