// Arguments of the benchmark workloads: each workload is a program on rtlib like any other
// and takes N (and where it writes or reads) from its command line.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/workloads/workload_values.h"
#include "rtlib/services/startup.h"

namespace rtlib::bench {

// The value count N: the first argument, 1000000 when absent.
inline int32_t workload_count() {
  const ProcessState& p = process_state;
  return p.argc > 1 ? static_cast<int32_t>(std::atol(p.argv[1])) : 1'000'000;
}

// True when the second argument is "file": the workload uses a file unit, else the console.
inline bool workload_uses_file() {
  const ProcessState& p = process_state;
  return p.argc > 2 && std::strcmp(p.argv[2], "file") == 0;
}

}  // namespace rtlib::bench
