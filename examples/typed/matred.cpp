// matred written with the typed interface (rtlib.hpp): reads a 2 by 3 integer matrix on
// the console, prints it row by row through the format (' ',3I4), then its column and row
// sums and products, each a reduction on a view of the matrix whose result owns its
// storage. It makes the same C calls as programs/matred, except that each reduction runs
// just before its WRITE begins instead of between the WRITE's item calls.
#include "rtlib/rtlib.hpp"

namespace {

constexpr int32_t ROWS = 2;
constexpr int32_t COLUMNS = 3;

// The three constant arrays printed at the start.
constexpr int32_t SHAPE_OF_VECTOR[] = {2};
constexpr int32_t SHAPE_OF_MATRIX[] = {2, 3};
constexpr int32_t SHAPE_OF_CUBE[] = {2, 2, 2};
constexpr int32_t CUBE_SIZE = 8;

constexpr char STARS[] = "*********************";

// The program's static storage, zero at start: b(i,j), stored column by column.
int32_t b_storage[ROWS * COLUMNS] = {};

int32_t& b(int32_t i, int32_t j) { return b_storage[(i - 1) + ROWS * (j - 1)]; }

}  // namespace

extern "C" int program_main(void) {
  using rtlib::default_input, rtlib::default_output;
  rtlib::write(default_output, SHAPE_OF_VECTOR);
  rtlib::write(default_output, SHAPE_OF_MATRIX);
  rtlib::write(default_output, SHAPE_OF_CUBE);
  rtlib::write(default_output, CUBE_SIZE);
  rtlib::write(default_output, "b");

  // Row by row: the items in the order the matrix is typed.
  rtlib::read(default_input, b(1, 1), b(1, 2), b(1, 3), b(2, 1), b(2, 2), b(2, 3));

  rtlib::write(default_output, STARS);
  rtlib::write(default_output, "b (red po red)");
  rtlib::write(default_output, rtlib::format("(' ',3I4)"), b(1, 1), b(1, 2), b(1, 3), b(2, 1),
               b(2, 2), b(2, 3));

  const rtlib::int32_view<2> matrix(b_storage, {ROWS, COLUMNS});
  rtlib::write(default_output, "suma po kolonama = ", rtlib::sum(matrix, 1));
  rtlib::write(default_output, "suma po vrstama = ", rtlib::sum(matrix, 2));
  rtlib::write(default_output, STARS);
  rtlib::write(default_output, "proizvod po kolonama = ", rtlib::product(matrix, 1));
  rtlib::write(default_output, "proizvod po vrstama = ", rtlib::product(matrix, 2));
  return 0;
}
