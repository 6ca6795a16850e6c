// Workload r: SUM and PRODUCT along each dimension of a 1000 x N/1000 array of 4-byte
// integers. A check value of the results goes to standard error, to be compared with the
// reference's.
#include <cstdio>
#include <cstdlib>

#include "bench/workloads/workload_args.h"
#include "rtlib/rtlib.h"

namespace {

uint64_t fold(const ArrayDescriptor& result, int32_t count, uint64_t check) {
  const auto* r = static_cast<const uint32_t*>(result.base);
  for (int32_t i = 0; i < count; ++i) check = check * 31 + r[i];
  return check;
}

}  // namespace

extern "C" int program_main(void) {
  const int32_t n = rtlib::bench::workload_count();
  const int32_t rows = 1000;
  const int32_t columns = n / 1000 > 0 ? n / 1000 : 1;
  auto* a = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * rows * columns));
  for (int32_t k = 0; k < rows * columns; ++k) a[k] = rtlib::bench::workload_element(k);
  ArrayDescriptor source{};
  source.base = a;
  source.offset = -4 - 4 * rows;
  source.kind = 40;
  source.rank = 2;
  source.dims[0] = {rows, 4, 1};
  source.dims[1] = {columns, 4 * rows, 1};
  uint64_t check = 0;
  ArrayDescriptor result{};
  sum_along_dim(&result, 2, &source, 1);
  check = fold(result, columns, check);
  sum_along_dim(&result, 2, &source, 2);
  check = fold(result, rows, check);
  product_along_dim(&result, 2, &source, 1);
  check = fold(result, columns, check);
  product_along_dim(&result, 2, &source, 2);
  check = fold(result, rows, check);
  std::fprintf(stderr, "check %llu\n", static_cast<unsigned long long>(check));
  return 0;
}
