// Tests of SUM and PRODUCT along a dimension: a table of shapes and sections with their
// results, the result descriptor, extent_product, and random shapes of ranks 1 to 7 in
// random layouts (permuted, strided, reversed) against a reference that addresses every
// element from its subscripts. The reports of the errors are end-to-end tests.
#include "rtlib/intrinsics/reductions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rtlib/rtlib.h"

namespace rtlib {
namespace {

enum class Op { Sum, Product };

const char* op_name(Op op) { return op == Op::Sum ? "SUM" : "PRODUCT"; }

void reduce(Op op, ArrayDescriptor* result, int32_t rank, const ArrayDescriptor* source,
            int32_t dim) {
  if (op == Op::Sum) {
    sum_along_dim(result, rank, source, dim);
  } else {
    product_along_dim(result, rank, source, dim);
  }
}

// A source array: its storage and a descriptor of (a section of) it. Extents and strides
// are given in elements; the descriptor gets byte strides.
struct Source {
  std::vector<int32_t> storage;
  ArrayDescriptor desc{};

  Source(std::vector<int32_t> values, size_t first, const std::vector<int32_t>& extents,
         const std::vector<int32_t>& strides)
      : storage(std::move(values)) {
    if (storage.empty()) storage.push_back(0);
    desc.base = storage.data() + first;
    desc.kind = KIND_NAMED_ARRAY;
    desc.rank = static_cast<int32_t>(extents.size());
    int32_t offset = 0;
    for (size_t k = 0; k < extents.size(); ++k) {
      desc.dims[k] = {extents[k], strides[k] * 4, 1};
      offset -= strides[k] * 4;
    }
    desc.offset = offset;
  }
};

// Extents and elements as a text, for comparisons that show both.
std::string describe(const std::vector<int32_t>& extents, const std::vector<int32_t>& values) {
  std::string text = "extents (";
  for (size_t k = 0; k < extents.size(); ++k) {
    if (k > 0) text += ',';
    text += std::to_string(extents[k]);
  }
  text += ") values (";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(values[i]);
  }
  return text + ")";
}

std::string describe_result(const ArrayDescriptor& r) {
  std::vector<int32_t> extents;
  for (int32_t k = 0; k < r.rank; ++k) extents.push_back(r.dims[k].extent);
  const auto* first = static_cast<const int32_t*>(r.base);
  const int64_t n = extent_product(r.rank, extents.data());
  return describe(extents, std::vector<int32_t>(first, first + n));
}

// Releases the result blocks that a test made.
struct Results {
  std::vector<void*> blocks;
  ~Results() {
    for (void* b : blocks) std::free(b);
  }
  void keep(const ArrayDescriptor& r) { blocks.push_back(r.base); }
};

constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t MIN = std::numeric_limits<int32_t>::min();

// b(2,3) of the matrix program, read row by row as 1 2 3 / 4 5 6, stored column by column.
const std::vector<int32_t> MATRIX = {1, 4, 2, 5, 3, 6};
// c(2,6) = 1..12 column by column: every second column is columns 1, 3, 5.
const std::vector<int32_t> WIDE = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct Row {
  const char* name;
  Op op;
  std::vector<int32_t> storage;
  size_t first;  // index of the first element in storage
  std::vector<int32_t> extents;
  std::vector<int32_t> strides;  // in elements
  int32_t dim;
  std::vector<int32_t> expect_extents;
  std::vector<int32_t> expect_values;
};

TEST(Reductions, ShapesAndSections) {
  const Row rows[] = {
      {"matrix column sums", Op::Sum, MATRIX, 0, {2, 3}, {1, 2}, 1, {3}, {5, 7, 9}},
      {"matrix row sums", Op::Sum, MATRIX, 0, {2, 3}, {1, 2}, 2, {2}, {6, 15}},
      {"matrix column products", Op::Product, MATRIX, 0, {2, 3}, {1, 2}, 1, {3}, {4, 10, 18}},
      {"matrix row products", Op::Product, MATRIX, 0, {2, 3}, {1, 2}, 2, {2}, {6, 120}},
      {"rank 1 gives one element", Op::Sum, {1, 2, 3}, 0, {3}, {1}, 1, {}, {6}},
      {"rank 1 product", Op::Product, {2, 3, 4}, 0, {3}, {1}, 1, {}, {24}},
      {"DIM = rank 3",
       Op::Sum,
       {1, 2, 3, 4, 5, 6, 7, 8},
       0,
       {2, 2, 2},
       {1, 2, 4},
       3,
       {2, 2},
       {6, 8, 10, 12}},
      {"middle dimension of rank 3",
       Op::Sum,
       {1, 2, 3, 4, 5, 6, 7, 8},
       0,
       {2, 2, 2},
       {1, 2, 4},
       2,
       {2, 2},
       {4, 6, 12, 14}},
      {"empty reduced dimension, SUM", Op::Sum, {}, 0, {0, 3}, {1, 0}, 1, {3}, {0, 0, 0}},
      {"empty reduced dimension, PRODUCT", Op::Product, {}, 0, {0, 3}, {1, 0}, 1, {3}, {1, 1, 1}},
      {"empty other dimension", Op::Sum, {}, 0, {2, 0}, {1, 2}, 1, {0}, {}},
      {"negative reduced extent runs no times",
       Op::Product,
       {},
       0,
       {-2, 3},
       {1, 0},
       1,
       {3},
       {1, 1, 1}},
      {"negative other extent: no elements", Op::Sum, {}, 0, {2, -1}, {1, 2}, 1, {-1}, {}},
      {"two negative extents: still no elements",
       Op::Sum,
       {},
       0,
       {-2, 5, -3},
       {1, 1, 1},
       2,
       {-2, -3},
       {}},
      {"PRODUCT wraps to 0", Op::Product, {65536, 65536}, 0, {2}, {1}, 1, {}, {0}},
      {"SUM wraps to the lowest value", Op::Sum, {MAX, 1}, 0, {2}, {1}, 1, {}, {MIN}},
      {"PRODUCT wraps to a negative value", Op::Product, {MAX, 2}, 0, {2}, {1}, 1, {}, {-2}},
      {"every second column, column sums", Op::Sum, WIDE, 0, {2, 3}, {1, 4}, 1, {3}, {3, 11, 19}},
      {"every second column, row sums", Op::Sum, WIDE, 0, {2, 3}, {1, 4}, 2, {2}, {15, 18}},
      {"every second row and column", Op::Sum, WIDE, 0, {1, 3}, {2, 4}, 2, {1}, {15}},
      {"columns in reverse order", Op::Sum, MATRIX, 4, {2, 3}, {1, -2}, 1, {3}, {9, 7, 5}},
      {"rows in reverse order", Op::Product, MATRIX, 1, {2, 3}, {-1, 2}, 2, {2}, {120, 6}},
      {"transposed", Op::Sum, MATRIX, 0, {3, 2}, {2, 1}, 1, {2}, {6, 15}},
      {"one element repeated (stride 0)", Op::Sum, {7}, 0, {4, 2}, {0, 0}, 1, {2}, {28, 28}},
  };
  Results results;
  for (const Row& row : rows) {
    Source source(row.storage, row.first, row.extents, row.strides);
    ArrayDescriptor result{};
    reduce(row.op, &result, source.desc.rank, &source.desc, row.dim);
    results.keep(result);
    ASSERT_NE(result.base, nullptr) << row.name;
    EXPECT_EQ(describe_result(result), describe(row.expect_extents, row.expect_values)) << row.name;
  }
}

// The result is described as a contiguous array with lower bounds 1, kind 30, and the
// reserved fields cleared whatever the caller left in them.
TEST(Reductions, ResultDescriptor) {
  Source source({}, 0, {3, 4, 5, 2}, {0, 0, 0, 0});
  ArrayDescriptor result;
  std::memset(&result, 0xA5, sizeof result);
  sum_along_dim(&result, 4, &source.desc, 2);
  Results results;
  results.keep(result);
  EXPECT_EQ(result.word1, 0);
  EXPECT_EQ(result.flags, 0);
  EXPECT_EQ(result.half1, 0);
  EXPECT_EQ(result.kind, KIND_ALLOCATED_ARRAY);
  EXPECT_EQ(result.rank, 3);
  const ArrayDescriptor::Dim expect[] = {{3, 4, 1}, {5, 12, 1}, {2, 60, 1}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(result.dims[k].extent, expect[k].extent) << "dimension " << k + 1;
    EXPECT_EQ(result.dims[k].stride, expect[k].stride) << "dimension " << k + 1;
    EXPECT_EQ(result.dims[k].lower, expect[k].lower) << "dimension " << k + 1;
  }
  EXPECT_EQ(result.offset, -(4 + 12 + 60));
}

// The source is read before the result is written, so one descriptor can serve as both.
TEST(Reductions, SameDescriptorForSourceAndResult) {
  Source source(MATRIX, 0, {2, 3}, {1, 2});
  sum_along_dim(&source.desc, 2, &source.desc, 2);
  Results results;
  results.keep(source.desc);
  EXPECT_EQ(describe_result(source.desc), describe({2}, {6, 15}));
}

TEST(Reductions, ExtentProduct) {
  struct Case {
    const char* name;
    std::vector<int32_t> extents;
    int64_t expect;
  };
  const Case cases[] = {
      {"no extents", {}, 1},
      {"plain", {3, 4, 5}, 60},
      {"a zero", {3, 0, 5}, 0},
      {"a negative extent counts as 0", {3, -1}, 0},
      {"two negative extents still 0", {-2, -3}, 0},
      {"beyond 32 bits", {MAX, 4}, int64_t{MAX} * 4},
      {"beyond 64 bits saturates", {MAX, MAX, MAX}, std::numeric_limits<int64_t>::max()},
      {"zero after an overflow", {MAX, MAX, MAX, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extent_product(static_cast<int32_t>(c.extents.size()), c.extents.data()), c.expect)
        << c.name;
  }
}

// ---- random shapes and layouts against a reference ----

// A source in a random layout: each dimension lies along a random axis of a larger
// contiguous block, possibly every second element of it, possibly reversed.
struct RandomSource {
  std::vector<int32_t> storage;
  ArrayDescriptor desc{};
  std::string text;  // the layout, for failure messages

  RandomSource(int32_t rank, std::mt19937& rng) {
    std::vector<int32_t> extent(rank), axis(rank), spacing(rank);
    std::vector<bool> reversed(rank);
    for (int32_t k = 0; k < rank; ++k) {
      // Mostly 1..4, sometimes 0 or negative (an empty array).
      const int32_t pick = static_cast<int32_t>(rng() % 20);
      extent[k] = pick == 0 ? 0 : pick == 1 ? -1 : 1 + pick % 4;
      axis[k] = k;
      spacing[k] = 1 + static_cast<int32_t>(rng() % 2);
      reversed[k] = rng() % 3 == 0;
    }
    std::shuffle(axis.begin(), axis.end(), rng);
    std::vector<int64_t> axis_size(rank), axis_step(rank);
    for (int32_t k = 0; k < rank; ++k) {
      axis_size[axis[k]] = std::max<int64_t>(std::max(extent[k], 0) * spacing[k], 1);
    }
    int64_t total = 1;
    for (int32_t a = 0; a < rank; ++a) {
      axis_step[a] = total;
      total *= axis_size[a];
    }
    storage.resize(static_cast<size_t>(total));
    for (int32_t& v : storage) v = static_cast<int32_t>(rng());
    int64_t first = 0;
    desc.rank = rank;
    desc.kind = KIND_NAMED_ARRAY;
    for (int32_t k = 0; k < rank; ++k) {
      int64_t stride = spacing[k] * axis_step[axis[k]];
      if (reversed[k]) {
        first += std::max(extent[k] - 1, 0) * stride;
        stride = -stride;
      }
      desc.dims[k] = {extent[k], static_cast<int32_t>(stride * 4), 1};
      text += " (" + std::to_string(extent[k]) + " x" + std::to_string(stride) + ")";
    }
    desc.base = storage.data() + first;
  }
};

// SUM or PRODUCT by addressing each element from its subscripts, in subscript order.
std::vector<int32_t> reference(Op op, const ArrayDescriptor& s, int32_t dim) {
  const int32_t rank = s.rank;
  std::vector<int64_t> multiplier(rank, 0);
  int64_t count = 1;
  bool empty = false;
  for (int32_t k = 0; k < rank; ++k) {
    const int64_t e = std::max(s.dims[k].extent, 0);
    if (e == 0) empty = true;
    if (k == dim - 1) continue;
    multiplier[k] = count;
    count *= e;
  }
  std::vector<uint32_t> result(static_cast<size_t>(count), op == Op::Sum ? 0u : 1u);
  std::vector<int64_t> sub(rank, 0);
  while (!empty) {
    const char* address = static_cast<const char*>(s.base);
    int64_t at = 0;
    for (int32_t k = 0; k < rank; ++k) {
      address += sub[k] * s.dims[k].stride;
      at += sub[k] * multiplier[k];
    }
    uint32_t value;
    std::memcpy(&value, address, sizeof value);
    uint32_t& r = result[static_cast<size_t>(at)];
    r = op == Op::Sum ? r + value : r * value;
    int32_t k = 0;
    while (k < rank && ++sub[k] == s.dims[k].extent) sub[k++] = 0;
    if (k == rank) break;
  }
  return {result.begin(), result.end()};
}

TEST(Reductions, RandomShapesOfEveryRankMatchTheReference) {
  std::mt19937 rng(20240611);
  for (int32_t rank = 1; rank <= MAX_RANK; ++rank) {
    for (int trial = 0; trial < 200; ++trial) {
      RandomSource source(rank, rng);
      const Op op = rng() % 2 == 0 ? Op::Sum : Op::Product;
      const int32_t dim = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(rank));
      ArrayDescriptor result{};
      reduce(op, &result, rank, &source.desc, dim);
      Results results;
      results.keep(result);
      std::vector<int32_t> expect_extents;
      for (int32_t k = 0; k < rank; ++k) {
        if (k != dim - 1) expect_extents.push_back(source.desc.dims[k].extent);
      }
      ASSERT_EQ(describe_result(result), describe(expect_extents, reference(op, source.desc, dim)))
          << op_name(op) << " rank " << rank << " DIM " << dim
          << ", (extent x stride):" << source.text;
    }
  }
}

}  // namespace
}  // namespace rtlib
