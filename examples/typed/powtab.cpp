// powtab written with the typed interface (rtlib.hpp): reads six real numbers from the
// console, computes their squares and square roots, and writes the three arrays to the
// file "izlaz.dat", list-directed and then through the format (' ',6F6.2), which is
// checked when the program compiles. It makes the same C calls as programs/powtab.
#include "rtlib/rtlib.hpp"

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

}  // namespace

extern "C" int program_main(void) {
  // Unit 20 stays open to the end: the exit routine closes it and writes its records.
  rtlib::open(UNIT, FILE_NAME);
  rtlib::read(rtlib::default_input, data.x);

  // Every power is computed before the first root.
  for (int32_t i = 0; i < COUNT; ++i) data.y[i] = static_cast<float>(math_pow(data.x[i], 2.0L));
  for (int32_t i = 0; i < COUNT; ++i) data.z[i] = static_cast<float>(math_sqrt(data.x[i]));

  for (const float* values : {data.x, data.y, data.z}) {
    rtlib::write(UNIT, std::span<const float, COUNT>(values, COUNT));
    rtlib::write(UNIT, HYPHENS);
  }
  rtlib::write(UNIT, "formatirano");
  for (const float* values : {data.x, data.y, data.z}) {
    rtlib::write(UNIT, rtlib::format(FORMAT), std::span<const float, COUNT>(values, COUNT));
    rtlib::write(UNIT, HYPHENS);
  }
  return 0;
}
