// A long run stopped by a signal: formatted console records of 200 characters (each
// written in pieces, since it is longer than the console buffer), " record NNNNNN" filled
// with dots. After 10000 of them a timer sends the signal that the argument names (INT,
// TERM or HUP) 20 ms later, while the program goes on writing. Returns 3 if it never comes.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

int signal_named(const char* name) {
  if (std::strcmp(name, "TERM") == 0) return SIGTERM;
  if (std::strcmp(name, "HUP") == 0) return SIGHUP;
  return SIGINT;
}

void write_record(long n) {
  char number[16];
  std::snprintf(number, sizeof number, "%06ld", n);
  std::string record = std::string(" record ") + number;
  record.resize(200, '.');
  io_write_begin(DEFAULT_OUTPUT_UNIT, "(A)", 3, nullptr, 0, 0);
  io_out_char_f(record.c_str(), static_cast<int32_t>(record.size()));
  io_write_end();
}

}  // namespace

extern "C" int program_main(void) {
  const char* name = rtlib::process_state.argc > 1 ? rtlib::process_state.argv[1] : "INT";
  long n = 1;
  for (; n <= 10000; ++n) write_record(n);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signal_named(name);
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return 4;
  itimerspec when{};
  when.it_value.tv_nsec = 20 * 1000 * 1000;
  timer_settime(timer, 0, &when, nullptr);
  for (; n <= 10000000; ++n) write_record(n);
  return 3;
}
