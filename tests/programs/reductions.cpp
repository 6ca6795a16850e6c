// Reductions as a program calls them, for the end-to-end tests:
//   reductions sum|product DIM [SHAPE]
// SHAPE is "matrix" (the default: the 2 by 3 matrix 1 2 3 / 4 5 6), "rank8" (a rank
// beyond the descriptor's seven dimensions), "overflow" (result extents whose product is
// beyond 64 bits) or "huge" (a result of 2**50 bytes). After a first record "started",
// one list-directed WRITE shows the operation's name and, computed between its item
// calls, the result's elements. Exit status 2 means the arguments were not understood.
#include <cstdlib>
#include <cstring>

#include "rtlib/rtlib.h"
#include "rtlib/services/startup.h"

namespace {

int32_t matrix[6] = {1, 4, 2, 5, 3, 6};  // b(2,3) stored column by column
ArrayDescriptor source;
ArrayDescriptor result;

void describe(int32_t rank, const int32_t* extents, const int32_t* strides) {
  source.base = matrix;
  source.kind = 40;
  source.rank = rank;
  for (int32_t k = 0; k < rank; ++k) source.dims[k] = {extents[k], strides[k], 1};
}

bool choose_shape(const char* shape) {
  constexpr int32_t MAX = 2147483647;
  if (std::strcmp(shape, "matrix") == 0) {
    const int32_t extents[] = {2, 3}, strides[] = {4, 8};
    describe(2, extents, strides);
  } else if (std::strcmp(shape, "rank8") == 0) {
    const int32_t extents[] = {1, 1, 1, 1, 1, 1, 1, 1}, strides[] = {4, 4, 4, 4, 4, 4, 4, 4};
    describe(7, extents, strides);
    source.rank = 8;
  } else if (std::strcmp(shape, "overflow") == 0) {
    const int32_t extents[] = {MAX, MAX, MAX, 2}, strides[] = {0, 0, 0, 0};
    describe(4, extents, strides);
  } else if (std::strcmp(shape, "huge") == 0) {
    const int32_t extents[] = {1 << 24, 1 << 24, 2}, strides[] = {0, 0, 0};
    describe(3, extents, strides);
  } else {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int program_main(void) {
  char** argv = rtlib::process_state.argv;
  const int32_t argc = rtlib::process_state.argc;
  if (argc < 3 || !choose_shape(argc > 3 ? argv[3] : "matrix")) return 2;
  const bool sum = std::strcmp(argv[1], "sum") == 0;
  const int32_t dim = std::atoi(argv[2]);

  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char("started", 7);
  io_write_end();

  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char(argv[1], static_cast<int32_t>(std::strlen(argv[1])));
  if (sum) {
    sum_along_dim(&result, source.rank, &source, dim);
  } else {
    product_along_dim(&result, source.rank, &source, dim);
  }
  const auto* elements = static_cast<const int32_t*>(result.base);
  const int32_t count = result.rank == 0 ? 1 : result.dims[0].extent;
  for (int32_t i = 0; i < count; ++i) io_out_i4(elements[i]);
  io_write_end();
  return 0;
}
