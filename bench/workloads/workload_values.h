// The values every workload and its reference write or expect: the same numbers bit for bit
// on both sides, so that their outputs can be compared byte for byte.
#pragma once

#include <cstdint>

namespace rtlib::bench {

// The i-th value of every real workload: i * 0.37, signs mixed. The values grow with N, so
// that a cost growing with the magnitude (the digits past 2^21 are often exact halves at
// the seventh digit) shows in the row at N = 10^7.
inline float workload_real(int32_t i) {
  const float v = static_cast<float>(i) * 0.37f;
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

// The i-th field of the formatted READ workload, in thousandths: -99999.999 to 99999.999
// (F10.3 with a sign).
inline int32_t workload_read_field(int32_t i) {
  return static_cast<int32_t>((static_cast<int64_t>(i) * 2654435761u) % 199999999) - 99999999;
}

// The k-th element of the reduction workload's array.
inline uint32_t workload_element(int32_t k) { return static_cast<uint32_t>(k) % 7u + 1u; }

}  // namespace rtlib::bench
