// Cost of one WRITE statement of six 4-byte reals, whole (begin call, six item calls,
// end call), formatted with "(' ',6F6.2)" against list-directed. The records stay in
// memory: the unit is a formatted sequential file whose buffer is emptied before it
// fills, so no system call is timed. The format is compiled at every begin call, as a
// program's statement does. Both statements are checked against their expected records
// before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/memory_file.h"
#include "rtlib/rtlib.h"

namespace rtlib {
namespace {

constexpr int32_t UNIT_NUMBER = MEMORY_FILE_UNIT;
constexpr const char* FORMAT = "(' ',6F6.2)";

int32_t formatted_statement() {
  io_write_begin(UNIT_NUMBER, FORMAT, -1, nullptr, 0, 0);
  for (float v : VALUES) io_out_r4_f(v);
  return io_write_end();
}

int32_t list_statement() {
  io_write_begin(UNIT_NUMBER, nullptr, 0, nullptr, 0, 0);
  for (float v : VALUES) io_out_r4(v);
  return io_write_end();
}

void run(benchmark::State& state, int32_t (*statement)(), const char* expected, int32_t values) {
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
  // No rate for a statement without items: the statistics of a zero rate divide by zero,
  // and the library traps that.
  if (values > 0) state.SetItemsProcessed(state.iterations() * values);
}

void BM_FormattedWrite_6F6_2(benchmark::State& state) {
  run(state, formatted_statement, "   1.00 16.00 25.00  1.41  2.24  6.00\r\n", 6);
}
BENCHMARK(BM_FormattedWrite_6F6_2);

void BM_ListDirectedWrite_SixReals(benchmark::State& state) {
  run(state, list_statement,
      "        1.000000       16.000000       25.000000        1.414214\r\n"
      "        2.236068        6.000000\r\n",
      6);
}
BENCHMARK(BM_ListDirectedWrite_SixReals);

// The same statements without items: the cost of the statement itself, for the formatted
// one the compilation of its format included.
int32_t formatted_no_items() {
  io_write_begin(UNIT_NUMBER, FORMAT, -1, nullptr, 0, 0);
  return io_write_end();
}

int32_t list_no_items() {
  io_write_begin(UNIT_NUMBER, nullptr, 0, nullptr, 0, 0);
  return io_write_end();
}

void BM_FormattedWrite_NoItems(benchmark::State& state) {
  run(state, formatted_no_items, " \r\n", 0);
}
BENCHMARK(BM_FormattedWrite_NoItems);

void BM_ListDirectedWrite_NoItems(benchmark::State& state) {
  run(state, list_no_items, " \r\n", 0);
}
BENCHMARK(BM_ListDirectedWrite_NoItems);

}  // namespace
}  // namespace rtlib
