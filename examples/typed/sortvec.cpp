// sortvec written with the typed interface (rtlib.hpp): asks on the console for a count
// and that many real numbers, sorts them in ascending order with an exchange sort and
// prints them one per line. Each statement is one call; it makes the same C calls as
// programs/sortvec.
#include "rtlib/rtlib.hpp"

namespace {

constexpr int32_t CAPACITY = 10;

// The program's static storage, zero at start.
struct SortvecData {
  int32_t n = 0;
  float a[CAPACITY + 1] = {};  // a(1) .. a(10); element 0 is unused
  float temp = 0.0f;
};
SortvecData data;

}  // namespace

extern "C" int program_main(void) {
  using rtlib::default_input, rtlib::default_output;
  rtlib::write(default_output, "uneti broj clanova niza");
  rtlib::read(default_input, data.n);

  rtlib::write(default_output, "uneti clanove niza");
  // The array holds 10 numbers: a larger count reads, sorts and prints the first 10.
  const int32_t count = data.n < CAPACITY ? data.n : CAPACITY;
  for (int32_t i = 1; i <= count; ++i) {
    rtlib::write(default_output, "uneti ", i, ". clan niza");
    rtlib::read(default_input, data.a[i]);
  }

  for (int32_t i = 1; i <= count - 1; ++i) {
    for (int32_t j = i + 1; j <= count; ++j) {
      if (data.a[i] > data.a[j]) {
        data.temp = data.a[i];
        data.a[i] = data.a[j];
        data.a[j] = data.temp;
      }
    }
  }

  rtlib::write(default_output, "sortirani niz je");
  for (int32_t i = 1; i <= count; ++i) rtlib::write(default_output, data.a[i]);
  return 0;
}
