// Reads three real numbers, shows them with their squares as a table through a format, and
// keeps the same table in the file "table.txt".
//
// Each statement is a begin call, one call per item and an end call. Errors the program does
// not ask for end it with a report on standard error and exit status 1.
#include <rtlib/rtlib.h>

#include <cstring>

namespace {

constexpr int32_t TABLE_UNIT = 10;
constexpr char ROW_FORMAT[] = "(' ',F8.3,F12.3)";  // a blank for carriage control, two fields

void write_text(int32_t unit, const char* text) {
  io_write_begin(unit, nullptr, 0, nullptr, 0, 0);
  io_out_char(text, static_cast<int32_t>(std::strlen(text)));
  io_write_end();
}

void write_row(int32_t unit, float x) {
  io_write_begin(unit, ROW_FORMAT, -1, nullptr, 0, 0);
  io_out_r4_f(x);
  io_out_r4_f(x * x);
  io_write_end();
}

}  // namespace

extern "C" int program_main(void) {
  float values[3] = {1.0f, 2.0f, 3.0f};  // kept where the input gives no value

  write_text(DEFAULT_OUTPUT_UNIT, "three numbers, please");
  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  for (float& x : values) io_in_r4(&x);
  io_read_end();

  // OPEN(10, FILE='table.txt', STATUS='REPLACE'): every other specifier absent.
  const char name[] = "table.txt";
  const char status[] = "REPLACE";
  io_open(TABLE_UNIT, name, 9, status, 7, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, 0,
          nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0,
          nullptr, 0, 0);

  for (int32_t unit : {DEFAULT_OUTPUT_UNIT, TABLE_UNIT}) {
    write_text(unit, "       x         x**2");
    for (float x : values) write_row(unit, x);
  }

  // Ask for the status instead of a report: a failed CLOSE returns its error number.
  const int32_t closed = io_close(TABLE_UNIT, "KEEP", 4, 1);
  return closed == 0 ? 0 : 1;
}
