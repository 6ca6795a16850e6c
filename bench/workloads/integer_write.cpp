// Workload d: a list-directed WRITE of N/5 4-byte integers, six per statement, to standard
// output.
#include "bench/workloads/workload_args.h"
#include "rtlib/rtlib.h"

extern "C" int program_main(void) {
  const int32_t n = rtlib::bench::workload_count() / 5;
  for (int32_t i = 0; i < n; i += 6) {
    io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
    for (int32_t j = i; j < i + 6 && j < n; ++j) io_out_i4(rtlib::bench::workload_integer(j));
    io_write_end();
  }
  return 0;
}
