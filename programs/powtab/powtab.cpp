// powtab: reads six real numbers from the console, computes their squares (a real power
// with the exponent 2.0) and their square roots, and writes the three arrays to the file
// "izlaz.dat": first list-directed, then through the format "(' ',6F6.2)", with lines of
// hyphens between the blocks. It prints nothing on the console; unit 20 is closed (and
// its buffered records written) by the exit routine.
#include "rtlib/rtlib.h"

namespace {

constexpr int32_t COUNT = 6;
constexpr int32_t UNIT = 20;
constexpr char FILE_NAME[] = "izlaz.dat";
constexpr char HYPHENS[] = "---------------------------------";
constexpr char FORMAT[] = "(' ',6F6.2)";

// The program's static storage; x keeps its initial values where the input gives none.
struct PowtabData {
  float x[COUNT] = {6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f};
  float y[COUNT] = {};
  float z[COUNT] = {};
};
PowtabData data;

void write_text(const char* text, int32_t length) {
  io_write_begin(UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char(text, length);
  io_write_end();
}

void write_hyphens() { write_text(HYPHENS, sizeof HYPHENS - 1); }

void write_list(const float* values) {
  io_write_begin(UNIT, nullptr, 0, nullptr, 0, 0);
  for (int32_t i = 0; i < COUNT; ++i) io_out_r4(values[i]);
  io_write_end();
}

void write_formatted(const float* values) {
  io_write_begin(UNIT, FORMAT, -1, nullptr, 0, 0);
  for (int32_t i = 0; i < COUNT; ++i) io_out_r4_f(values[i]);
  io_write_end();
}

}  // namespace

extern "C" int program_main(void) {
  io_open(UNIT, FILE_NAME, sizeof FILE_NAME - 1, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
          nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr,
          nullptr, 0, nullptr, 0, nullptr, 0, 0);

  io_read_begin(DEFAULT_INPUT_UNIT, nullptr, 0, nullptr, 0, nullptr, 0);
  for (int32_t i = 0; i < COUNT; ++i) io_in_r4(&data.x[i]);
  io_read_end();

  // Every power is computed before the first root.
  for (int32_t i = 0; i < COUNT; ++i) data.y[i] = static_cast<float>(math_pow(data.x[i], 2.0L));
  for (int32_t i = 0; i < COUNT; ++i) data.z[i] = static_cast<float>(math_sqrt(data.x[i]));

  write_list(data.x);
  write_hyphens();
  write_list(data.y);
  write_hyphens();
  write_list(data.z);
  write_hyphens();
  write_text("formatirano", 11);
  write_formatted(data.x);
  write_hyphens();
  write_formatted(data.y);
  write_hyphens();
  write_formatted(data.z);
  write_hyphens();
  return 0;
}
