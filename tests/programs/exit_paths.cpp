// Every way out of a program: after a console WRITE ("hello", its line end left pending),
// a printf and the registration of an atexit handler, the program ends the way its
// argument says:
//   return   its main routine returns 0
//   exit     it calls exit(0) itself
//   error    a console READ meets the end of the input: a run-time error report
//   fp       0.0/0.0 in its own arithmetic: a floating-point report from the signal handler
//   intdiv   an integer division by zero: the same from the signal handler
// Whatever the way, the exit routines run: the program's handler prints "atexit", the
// library's exit routine ends the console line, and a handler registered before start-up
// (so it runs last) prints how often the library's exit routine was entered. The C
// streams are flushed after them all.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

volatile float zero4 = 0.0f;
volatile float stored4 = 0.0f;
volatile int32_t zero = 0;
volatile int32_t stored = 0;

void show_exit_routine_runs() {
  std::printf("exit routine runs=%d\n", static_cast<int>(rtlib::process_state.exit_routine_runs));
}

// Static initialisation comes before start-up registers the library's exit routine.
const int registered_first = std::atexit(show_exit_routine_runs);

void say_atexit() { std::printf("atexit\n"); }

// The hardware's own answer to an integer division by zero is wanted (the signal), not the
// undefined-behaviour check of a sanitizer build.
__attribute__((no_sanitize("undefined"))) int32_t divide(int32_t a, int32_t b) { return a / b; }

}  // namespace

extern "C" int program_main(void) {
  const char* way = rtlib::process_state.argc > 1 ? rtlib::process_state.argv[1] : "return";
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char("hello", 5);
  io_write_end();
  std::printf("printf\n");
  std::atexit(say_atexit);

  if (std::strcmp(way, "exit") == 0) std::exit(0);
  if (std::strcmp(way, "error") == 0) {
    int32_t value = 0;
    io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
    io_in_i4(&value);
    io_read_end();
  }
  if (std::strcmp(way, "fp") == 0) stored4 = zero4 / zero4;
  if (std::strcmp(way, "intdiv") == 0) stored = divide(7, zero);
  return registered_first == 0 ? 0 : 2;
}
