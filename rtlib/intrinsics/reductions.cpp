// SUM and PRODUCT along a dimension of a 4-byte integer array (the entries sum_along_dim
// and product_along_dim of rtlib.h). Each call checks DIM against the rank, allocates and
// describes its result, sets every result element to the initial value (0 or 1), and then
// walks the source once in storage order, dimension 1 fastest, combining each element into
// the result element it belongs to. The walk moves a source address and a result position
// by steps computed once per call, so the work per element is a load, an add or a
// multiply, and two advances. Arithmetic wraps modulo 2**32 without a report.
#include "rtlib/intrinsics/reductions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "rtlib/io/executor.h"
#include "rtlib/services/errors.h"
#include "rtlib/services/startup.h"

// The descriptor's layout: as designed, with an 8-byte first-element address.
static_assert(offsetof(ArrayDescriptor, word1) == 8);
static_assert(offsetof(ArrayDescriptor, offset) == 12);
static_assert(offsetof(ArrayDescriptor, flags) == 16);
static_assert(offsetof(ArrayDescriptor, kind) == 17);
static_assert(offsetof(ArrayDescriptor, half1) == 18);
static_assert(offsetof(ArrayDescriptor, rank) == 20);
static_assert(offsetof(ArrayDescriptor, dims) == 24);
static_assert(sizeof(ArrayDescriptor::Dim) == 12);

namespace rtlib {

namespace {

constexpr int64_t ELEMENT_SIZE = 4;

// The two reductions: initial value, combining operation and error codes. The arithmetic
// is done on the unsigned representation, which wraps as two's complement does.
struct Sum {
  static constexpr uint32_t INITIAL = 0;
  static constexpr int32_t DIM_BELOW_ONE = CODE_SUM_DIM_BELOW_ONE;
  static constexpr int32_t DIM_ABOVE_RANK = CODE_SUM_DIM_ABOVE_RANK;
  static uint32_t combine(uint32_t total, uint32_t value) { return total + value; }
};

struct Product {
  static constexpr uint32_t INITIAL = 1;
  static constexpr int32_t DIM_BELOW_ONE = CODE_PRODUCT_DIM_BELOW_ONE;
  static constexpr int32_t DIM_ABOVE_RANK = CODE_PRODUCT_DIM_ABOVE_RANK;
  static uint32_t combine(uint32_t total, uint32_t value) { return total * value; }
};

// Source addresses are kept as integers: a section's address may step outside the array
// between runs (past the end of one run, or below the first element with a negative
// stride), which integer arithmetic allows and pointer arithmetic does not.
uint32_t load(uintptr_t address) {
  uint32_t value;
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return value;
}

// The traversal of one call, per source dimension d (0 = dimension 1):
// step[0] is the distance between neighbours along dimension 1; step[d] for d > 0 takes
// the address from just past the end of a run along dimension d - 1 to the start of the
// next run along dimension d. result_step is the same for the result position (in
// elements), built from each dimension's multiplier: 0 for DIM, and for the others the
// running product of the result extents before it.
struct Walk {
  int32_t rank;
  int64_t extent[MAX_RANK];
  int64_t step[MAX_RANK];
  int64_t result_step[MAX_RANK];
};

// Every extent is at least 1 and the result is allocated, so no multiplier or step
// exceeds the result's element count or the 64-bit range.
Walk plan_walk(int32_t rank, const int64_t* extent, const int64_t* stride, int32_t dim) {
  Walk w{};
  w.rank = rank;
  int64_t multiplier[MAX_RANK] = {};
  int64_t running = 1;
  for (int32_t d = 0; d < rank; ++d) {
    w.extent[d] = extent[d];
    if (d == dim - 1) {
      multiplier[d] = 0;
    } else {
      multiplier[d] = running;
      running *= extent[d];
    }
  }
  w.step[0] = stride[0];
  w.result_step[0] = multiplier[0];
  for (int32_t d = 1; d < rank; ++d) {
    w.step[d] = stride[d] - extent[d - 1] * stride[d - 1];
    w.result_step[d] = multiplier[d] - extent[d - 1] * multiplier[d - 1];
  }
  return w;
}

// A run along dimension 1 when DIM is 1: the whole run goes into one result element.
template <class Op>
void fold_run(uintptr_t source, int64_t count, int64_t stride, uint32_t* target) {
  uint32_t total = *target;
  if (stride == ELEMENT_SIZE) {
    for (int64_t i = 0; i < count; ++i) {
      total = Op::combine(total, load(source + static_cast<uintptr_t>(i * ELEMENT_SIZE)));
    }
  } else {
    for (int64_t i = 0; i < count; ++i) {
      total = Op::combine(total, load(source));
      source += static_cast<uintptr_t>(stride);
    }
  }
  *target = total;
}

// A run along dimension 1 otherwise: each element goes into the next result element.
template <class Op>
void spread_run(uintptr_t source, int64_t count, int64_t stride, uint32_t* __restrict target) {
  if (stride == ELEMENT_SIZE) {
    for (int64_t i = 0; i < count; ++i) {
      target[i] = Op::combine(target[i], load(source + static_cast<uintptr_t>(i * ELEMENT_SIZE)));
    }
  } else {
    for (int64_t i = 0; i < count; ++i) {
      target[i] = Op::combine(target[i], load(source));
      source += static_cast<uintptr_t>(stride);
    }
  }
}

// The nested loops over dimensions rank to 2, with the run along dimension 1 innermost;
// count[d] is the number of completed passes through the body of the loop over d.
template <class Op>
void walk_source(const Walk& w, uintptr_t source, uint32_t* result) {
  const bool fold = w.result_step[0] == 0;
  const auto run_bytes = static_cast<uintptr_t>(w.extent[0] * w.step[0]);
  const int64_t run_elements = w.extent[0] * w.result_step[0];
  int64_t position = 0;
  int64_t count[MAX_RANK] = {};
  for (;;) {
    if (fold) {
      fold_run<Op>(source, w.extent[0], w.step[0], result + position);
    } else {
      spread_run<Op>(source, w.extent[0], w.step[0], result + position);
    }
    source += run_bytes;
    position += run_elements;
    for (int32_t d = 1;; ++d) {
      if (d == w.rank) return;
      source += static_cast<uintptr_t>(w.step[d]);
      position += w.result_step[d];
      if (++count[d] < w.extent[d]) break;
      count[d] = 0;
    }
  }
}

template <class Op>
void reduce_along_dim(ArrayDescriptor* result, int32_t rank, const ArrayDescriptor* source,
                      int32_t dim) {
  if (dim < 1) raise_error(Op::DIM_BELOW_ONE, StatementKind::NoStatement, dim);
  // A descriptor holds at most seven dimensions: a larger rank cannot be walked.
  if (dim > rank || rank > MAX_RANK) {
    raise_error(Op::DIM_ABOVE_RANK, StatementKind::NoStatement, dim, rank);
  }

  // Everything is read from the source before the result is written: the caller may hand
  // the same descriptor for both.
  const auto base = reinterpret_cast<uintptr_t>(source->base);
  int64_t extent[MAX_RANK];
  int64_t stride[MAX_RANK];
  int32_t result_extents[MAX_RANK - 1];
  bool empty = false;
  for (int32_t d = 0, r = 0; d < rank; ++d) {
    extent[d] = source->dims[d].extent;
    stride[d] = source->dims[d].stride;
    if (extent[d] <= 0) empty = true;
    if (d != dim - 1) result_extents[r++] = source->dims[d].extent;
  }

  allocate_result_array(result, rank - 1, result_extents);
  auto* elements = static_cast<uint32_t*>(result->base);
  std::fill_n(elements, extent_product(rank - 1, result_extents), Op::INITIAL);
  // A loop whose extent is 0 or negative runs no times: no element is combined.
  if (empty) return;
  walk_source<Op>(plan_walk(rank, extent, stride, dim), base, elements);
}

// The errors of a reduction have no statement to hand a status to: should one come back
// to an enclosing recovery point instead of ending the program, the program ends here, so
// that no exception leaves the C entry.
template <class Op>
void reduction_entry(ArrayDescriptor* result, int32_t rank, const ArrayDescriptor* source,
                     int32_t dim) noexcept {
  try {
    reduce_along_dim<Op>(result, rank, source, dim);
  } catch (const StatementUnwind&) {
    exit_with_status(1);
  }
}

}  // namespace

int64_t extent_product(int32_t count, const int32_t* extents) {
  for (int32_t k = 0; k < count; ++k) {
    if (extents[k] <= 0) return 0;
  }
  int64_t product = 1;
  for (int32_t k = 0; k < count; ++k) {
    if (product > std::numeric_limits<int64_t>::max() / extents[k]) {
      return std::numeric_limits<int64_t>::max();
    }
    product *= extents[k];
  }
  return product;
}

void allocate_result_array(ArrayDescriptor* result, int32_t rank, const int32_t* extents) {
  result->word1 = 0;
  result->flags = 0;
  result->half1 = 0;
  result->kind = KIND_ALLOCATED_ARRAY;
  result->rank = rank;

  // Contiguous strides, first subscript fastest, lower bounds 1: each must fit the
  // descriptor's 32-bit fields, or the result cannot be described.
  constexpr int64_t FIELD_MAX = std::numeric_limits<int32_t>::max();
  int64_t stride = ELEMENT_SIZE;
  int64_t offset = 0;
  for (int32_t d = 0; d < rank; ++d) {
    if (stride > FIELD_MAX) raise_error(CODE_RESULT_NOT_ALLOCATED, StatementKind::NoStatement);
    result->dims[d] = {extents[d], static_cast<int32_t>(stride), 1};
    offset -= stride;
    stride *= std::max(extents[d], 0);
  }
  if (offset < -FIELD_MAX - 1) raise_error(CODE_RESULT_NOT_ALLOCATED, StatementKind::NoStatement);
  result->offset = static_cast<int32_t>(offset);

  const int64_t elements = extent_product(rank, extents);
  if (elements > std::numeric_limits<ptrdiff_t>::max() / ELEMENT_SIZE) {
    raise_error(CODE_RESULT_NOT_ALLOCATED, StatementKind::NoStatement);
  }
  // An empty result still gets a block of its own.
  void* block = std::malloc(static_cast<size_t>(std::max(elements, int64_t{1}) * ELEMENT_SIZE));
  if (block == nullptr) raise_error(CODE_RESULT_NOT_ALLOCATED, StatementKind::NoStatement);
  result->base = block;
}

}  // namespace rtlib

extern "C" void sum_along_dim(ArrayDescriptor* result, int32_t rank, const ArrayDescriptor* source,
                              int32_t dim) {
  rtlib::reduction_entry<rtlib::Sum>(result, rank, source, dim);
}

extern "C" void product_along_dim(ArrayDescriptor* result, int32_t rank,
                                  const ArrayDescriptor* source, int32_t dim) {
  rtlib::reduction_entry<rtlib::Product>(result, rank, source, dim);
}
