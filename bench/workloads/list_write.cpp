// Workload a: a list-directed WRITE of N 4-byte reals, six per statement, to standard output
// or (argument "file") to the file bench_a.txt through unit 10.
#include "bench/workloads/workload_args.h"
#include "rtlib/rtlib.h"

extern "C" int program_main(void) {
  const int32_t n = rtlib::bench::workload_count();
  int32_t unit = DEFAULT_OUTPUT_UNIT;
  if (rtlib::bench::workload_uses_file()) {
    unit = 10;
    io_open(unit, "bench_a.txt", 11, "REPLACE", 7, nullptr, 0, nullptr, 0, nullptr, nullptr, 0,
            nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
            0, nullptr, 0, nullptr, 0, 0);
  }
  for (int32_t i = 0; i < n; i += 6) {
    io_write_begin(unit, nullptr, 0, nullptr, 0, 0);
    for (int32_t j = i; j < i + 6 && j < n; ++j) io_out_r4(rtlib::bench::workload_real(j));
    io_write_end();
  }
  return 0;
}
