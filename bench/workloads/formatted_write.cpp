// Workload b: a formatted WRITE of N 4-byte reals with "(' ',6F6.2)", six per statement, to
// the file bench_b.txt through unit 10.
#include "bench/workloads/workload_args.h"
#include "rtlib/rtlib.h"

extern "C" int program_main(void) {
  const int32_t n = rtlib::bench::workload_count();
  const int32_t unit = 10;
  io_open(unit, "bench_b.txt", 11, "REPLACE", 7, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
          nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0,
          nullptr, 0, nullptr, 0, 0);
  for (int32_t i = 0; i < n; i += 6) {
    io_write_begin(unit, "(' ',6F6.2)", -1, nullptr, 0, 0);
    for (int32_t j = i; j < i + 6 && j < n; ++j)
      io_out_r4_f(rtlib::bench::workload_fitting_real(j));
    io_write_end();
  }
  return 0;
}
