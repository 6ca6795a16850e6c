// The values every workload and its reference write or expect: the same numbers bit for bit
// on both sides, so that their outputs can be compared byte for byte.
#pragma once

#include <cstdint>

namespace rtlib::bench {

// The i-th value of every real workload: digits of every length, signs mixed, exactly the
// same float in the workload and in its reference.
inline float workload_real(int32_t i) {
  const int32_t m = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % 100000);
  const float v = static_cast<float>(m) / 103.0f;
  return (i % 3 == 0) ? -v : v;
}

// The i-th value of the formatted workload: fits F6.2 (below 1000 in magnitude).
inline float workload_fitting_real(int32_t i) {
  const int32_t m = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % 99999);
  return static_cast<float>(m) / 100.0f;
}

inline int32_t workload_integer(int32_t i) {
  return static_cast<int32_t>((static_cast<int64_t>(i) * 2654435761u) % 2000000001) - 1000000000;
}

}  // namespace rtlib::bench
