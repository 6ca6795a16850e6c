// Workload c: a list-directed READ of N 4-byte reals, six per statement, from standard input
// or (argument "file") from the file bench_a.txt through unit 10. The sum of the values goes
// to standard error, so that the reference can be checked against it.
#include <cstdio>

#include "bench/workloads/workload_args.h"
#include "rtlib/rtlib.h"

extern "C" int program_main(void) {
  const int32_t n = rtlib::bench::workload_count();
  int32_t unit = DEFAULT_INPUT_UNIT;
  if (rtlib::bench::workload_uses_file()) {
    unit = 10;
    io_open(unit, "bench_a.txt", 11, "OLD", 3, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
            0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0,
            nullptr, 0, nullptr, 0, 0);
  }
  double sum = 0;
  float values[6];
  for (int32_t i = 0; i < n; i += 6) {
    const int32_t count = n - i < 6 ? n - i : 6;
    io_read_begin(unit, nullptr, 0, nullptr, 0, nullptr, 0);
    for (int32_t j = 0; j < count; ++j) io_in_r4(&values[j]);
    io_read_end();
    for (int32_t j = 0; j < count; ++j) sum += values[j];
  }
  std::fprintf(stderr, "sum %.17g\n", sum);
  return 0;
}
