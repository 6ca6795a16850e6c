/* Reads a 2 by 3 integer matrix, row by row, and shows its column sums through a format on
 * the console and in the file "sums.txt".
 *
 * Each statement is a begin call, one call per item and an end call. Errors the program does
 * not ask for end it with a report on standard error and exit status 1. */
#include <rtlib/rtlib.h>
#include <stddef.h>
#include <string.h>

#define SUMS_UNIT 11

static void write_sums(int32_t unit, const int32_t* sums) {
  static const char format[] = "(' sums',3I6)"; /* a blank for carriage control */
  io_write_begin(unit, format, (int32_t)strlen(format), NULL, 0, 0);
  for (int j = 0; j < 3; ++j) io_out_i4_f(sums[j]);
  io_write_end();
}

int program_main(void) {
  /* The matrix stored column by column: b[j][i] is row i + 1, column j + 1. */
  int32_t b[3][2] = {{0}};
  io_read_begin(DEFAULT_INPUT_UNIT, NULL, 0, NULL, 0, NULL, 0);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) io_in_i4(&b[j][i]);
  }
  io_read_end();

  ArrayDescriptor d = {0};
  d.base = &b[0][0];
  d.offset = -12; /* minus the sum of lower bound times stride */
  d.kind = 40;
  d.rank = 2;
  d.dims[0] = (struct Dim){2, 4, 1}; /* extent, stride in bytes, lower bound */
  d.dims[1] = (struct Dim){3, 8, 1};
  ArrayDescriptor sums;           /* filled by the call */
  sum_along_dim(&sums, 2, &d, 1); /* column sums: 3 values at sums.base */

  /* OPEN(11, FILE='sums.txt', STATUS='REPLACE'): every other specifier absent. */
  io_open(SUMS_UNIT, "sums.txt", 8, "REPLACE", 7, NULL, 0, NULL, 0, NULL, NULL, 0, NULL, 0, NULL, 0,
          NULL, 0, NULL, 0, NULL, NULL, 0, NULL, NULL, 0, NULL, 0, NULL, 0, 0);
  write_sums(DEFAULT_OUTPUT_UNIT, (const int32_t*)sums.base);
  write_sums(SUMS_UNIT, (const int32_t*)sums.base);

  /* Ask for the status instead of a report: a failed CLOSE returns its error number. */
  return io_close(SUMS_UNIT, "KEEP", 4, 1) == 0 ? 0 : 1;
}
