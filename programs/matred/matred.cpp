// matred: reads a 2 by 3 integer matrix on the console, prints it row by row through the
// format (' ',3I4), then its column and row sums and its column and row products, each
// computed by one reduction along a dimension between the item calls of its WRITE. The
// four result arrays that the reductions allocate are kept to the end and never released.
#include "rtlib/rtlib.h"

namespace {

constexpr int32_t ROWS = 2;
constexpr int32_t COLUMNS = 3;
constexpr int32_t ELEMENT_SIZE = 4;

// The three constant arrays printed at the start.
constexpr int32_t SHAPE_OF_VECTOR[] = {2};
constexpr int32_t SHAPE_OF_MATRIX[] = {2, 3};
constexpr int32_t SHAPE_OF_CUBE[] = {2, 2, 2};
constexpr int32_t CUBE_SIZE = 8;

const char STARS[] = "*********************";

// The program's static storage, zero at start.
struct MatredData {
  int32_t b[ROWS * COLUMNS] = {};  // b(i,j), stored column by column
  ArrayDescriptor column_sums{};
  ArrayDescriptor row_sums{};
  ArrayDescriptor column_products{};
  ArrayDescriptor row_products{};
};
MatredData data;

int32_t& b(int32_t i, int32_t j) { return data.b[(i - 1) + ROWS * (j - 1)]; }

// The descriptor of b: first element b(1,1), lower bounds 1, column by column.
ArrayDescriptor describe_b() {
  ArrayDescriptor d{};
  d.base = data.b;
  d.offset = -(ELEMENT_SIZE + ELEMENT_SIZE * ROWS);
  d.kind = 40;
  d.rank = 2;
  d.dims[0] = {ROWS, ELEMENT_SIZE, 1};
  d.dims[1] = {COLUMNS, ELEMENT_SIZE * ROWS, 1};
  return d;
}

void write_text(const char* text, int32_t length) {
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char(text, length);
  io_write_end();
}

void write_integers(const int32_t* values, int32_t count) {
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  for (int32_t k = 0; k < count; ++k) io_out_i4(values[k]);
  io_write_end();
}

using Reduction = void (*)(ArrayDescriptor*, int32_t, const ArrayDescriptor*, int32_t);

// One WRITE: the text, then the reduction of b along dim, then the result's elements
// (one per column for DIM 1, one per row for DIM 2).
void write_reduction(const char* text, int32_t length, Reduction reduce, int32_t dim,
                     ArrayDescriptor* result) {
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char(text, length);
  const ArrayDescriptor source = describe_b();
  reduce(result, 2, &source, dim);
  const auto* values = static_cast<const int32_t*>(result->base);
  const int32_t count = dim == 1 ? COLUMNS : ROWS;
  for (int32_t k = 0; k < count; ++k) io_out_i4(values[k]);
  io_write_end();
}

}  // namespace

extern "C" int program_main(void) {
  write_integers(SHAPE_OF_VECTOR, 1);
  write_integers(SHAPE_OF_MATRIX, 2);
  write_integers(SHAPE_OF_CUBE, 3);
  write_integers(&CUBE_SIZE, 1);
  write_text("b", 1);

  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  for (int32_t i = 1; i <= ROWS; ++i) {
    for (int32_t j = 1; j <= COLUMNS; ++j) io_in_i4(&b(i, j));
  }
  io_read_end();

  write_text(STARS, sizeof STARS - 1);
  write_text("b (red po red)", 14);
  io_write_begin(DEFAULT_OUTPUT_UNIT, "(' ',3I4)", -1, nullptr, 0, 0);
  for (int32_t i = 1; i <= ROWS; ++i) {
    for (int32_t j = 1; j <= COLUMNS; ++j) io_out_i4_f(b(i, j));
  }
  io_write_end();

  write_reduction("suma po kolonama = ", 19, sum_along_dim, 1, &data.column_sums);
  write_reduction("suma po vrstama = ", 18, sum_along_dim, 2, &data.row_sums);
  write_text(STARS, sizeof STARS - 1);
  write_reduction("proizvod po kolonama = ", 23, product_along_dim, 1, &data.column_products);
  write_reduction("proizvod po vrstama = ", 22, product_along_dim, 2, &data.row_products);
  return 0;
}
