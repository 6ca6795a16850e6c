// SUM and PRODUCT along each dimension of a 1000 x 1000 array of 4-byte integers, through
// the library's reductions and through a plain nested loop over the same memory (the
// reference the reductions are measured against). Each library call allocates its result
// block; the benchmark releases it, as a program that keeps it would not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtlib/rtlib.h"

namespace {

constexpr int32_t N = 1000;

struct Matrix {
  std::vector<int32_t> values;
  ArrayDescriptor desc{};
  Matrix() : values(static_cast<size_t>(N) * N) {
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i % 7 + 1);
    desc.base = values.data();
    desc.offset = -4 - 4 * N;
    desc.kind = 40;
    desc.rank = 2;
    desc.dims[0] = {N, 4, 1};
    desc.dims[1] = {N, 4 * N, 1};
  }
};

const Matrix& matrix() {
  static const Matrix m;
  return m;
}

// The library: DIM is the benchmark's argument.
template <void (*Reduce)(ArrayDescriptor*, int32_t, const ArrayDescriptor*, int32_t)>
void library(benchmark::State& state) {
  const auto dim = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    ArrayDescriptor result;
    Reduce(&result, 2, &matrix().desc, dim);
    benchmark::DoNotOptimize(result.base);
    benchmark::ClobberMemory();
    std::free(result.base);
  }
  state.SetItemsProcessed(state.iterations() * N * N);
}

// The reference: two loops over the same memory, columns outer and rows inner, written
// as one would by hand (a running total for a column, a row of totals otherwise).
template <bool PRODUCT>
uint32_t combine(uint32_t total, uint32_t value) {
  return PRODUCT ? total * value : total + value;
}

template <bool PRODUCT>
void nested_loop(benchmark::State& state) {
  const int32_t dim = static_cast<int32_t>(state.range(0));
  const auto* a = reinterpret_cast<const uint32_t*>(matrix().values.data());
  std::vector<uint32_t> result(N);
  uint32_t* r = result.data();
  for (auto _ : state) {
    std::fill(result.begin(), result.end(), PRODUCT ? 1u : 0u);
    if (dim == 1) {
      for (int32_t j = 0; j < N; ++j) {
        uint32_t total = r[j];
        for (int32_t i = 0; i < N; ++i) total = combine<PRODUCT>(total, a[j * N + i]);
        r[j] = total;
      }
    } else {
      for (int32_t j = 0; j < N; ++j) {
        for (int32_t i = 0; i < N; ++i) r[i] = combine<PRODUCT>(r[i], a[j * N + i]);
      }
    }
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * N * N);
}

BENCHMARK(library<sum_along_dim>)->Name("SUM/library")->Arg(1)->Arg(2);
BENCHMARK(nested_loop<false>)->Name("SUM/nested_loop")->Arg(1)->Arg(2);
BENCHMARK(library<product_along_dim>)->Name("PRODUCT/library")->Arg(1)->Arg(2);
BENCHMARK(nested_loop<true>)->Name("PRODUCT/nested_loop")->Arg(1)->Arg(2);

}  // namespace
