// Workload g: a formatted READ of N 4-byte reals with "(6F10.3)", six per statement, from
// the file bench_g.txt through unit 10. The sum of the values goes to standard error, so
// that the reference can be checked against it.
#include <cstdio>

#include "bench/workloads/workload_args.h"
#include "rtlib/rtlib.h"

extern "C" int program_main(void) {
  const int32_t n = rtlib::bench::workload_count();
  const int32_t unit = 10;
  io_open(unit, "bench_g.txt", 11, "OLD", 3, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
          0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
          0, nullptr, 0, 0);
  double sum = 0;
  float values[6];
  for (int32_t i = 0; i < n; i += 6) {
    const int32_t count = n - i < 6 ? n - i : 6;
    io_read_begin(unit, "(6F10.3)", 8, nullptr, 0, nullptr, 0);
    for (int32_t j = 0; j < count; ++j) io_in_r4_f(&values[j]);
    io_read_end();
    for (int32_t j = 0; j < count; ++j) sum += values[j];
  }
  std::fprintf(stderr, "sum %.17g\n", sum);
  return 0;
}
