// Cost of one WRITE of six 4-byte reals written with the typed interface (rtlib.hpp)
// against the same statement written with the C calls by hand, formatted with
// "(' ',6F6.2)" and list-directed: the typed statement makes the same calls, so the times
// match within noise. The records stay in memory as in formatted_write_bench.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/memory_file.h"
#include "rtlib/rtlib.hpp"

namespace rtlib {
namespace {

constexpr int32_t UNIT_NUMBER = MEMORY_FILE_UNIT;
constexpr char FORMAT[] = "(' ',6F6.2)";  // one text, at one address, for both forms

int32_t formatted_by_hand() {
  io_write_begin(UNIT_NUMBER, FORMAT, sizeof FORMAT - 1, nullptr, 0, 0);
  for (float v : VALUES) io_out_r4_f(v);
  return io_write_end();
}

int32_t formatted_typed() {
  rtlib::write(UNIT_NUMBER, rtlib::format(FORMAT), VALUES);
  return 0;
}

int32_t list_by_hand() {
  io_write_begin(UNIT_NUMBER, nullptr, 0, nullptr, 0, 0);
  for (float v : VALUES) io_out_r4(v);
  return io_write_end();
}

int32_t list_typed() {
  rtlib::write(UNIT_NUMBER, VALUES);
  return 0;
}

constexpr const char* FORMATTED = "   1.00 16.00 25.00  1.41  2.24  6.00\r\n";
constexpr const char* LIST =
    "        1.000000       16.000000       25.000000        1.414214\r\n"
    "        2.236068        6.000000\r\n";

void run(benchmark::State& state, int32_t (*statement)(), const char* expected) {
  MemoryFile file;
  statement();
  if (file.take() != expected) {
    state.SkipWithError("the statement's records differ from the expected ones");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(statement());
    file.empty_when_full();
  }
  state.SetItemsProcessed(state.iterations() * 6);
}

void BM_TypedStatement_FormattedByHand(benchmark::State& s) {
  run(s, formatted_by_hand, FORMATTED);
}
void BM_TypedStatement_FormattedTyped(benchmark::State& s) { run(s, formatted_typed, FORMATTED); }
void BM_TypedStatement_ListByHand(benchmark::State& s) { run(s, list_by_hand, LIST); }
void BM_TypedStatement_ListTyped(benchmark::State& s) { run(s, list_typed, LIST); }
BENCHMARK(BM_TypedStatement_FormattedByHand);
BENCHMARK(BM_TypedStatement_FormattedTyped);
BENCHMARK(BM_TypedStatement_ListByHand);
BENCHMARK(BM_TypedStatement_ListTyped);

}  // namespace
}  // namespace rtlib
