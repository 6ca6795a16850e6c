// avgvec written with the typed interface (rtlib.hpp): asks on the console for a count
// (at most 100) and that many real numbers and prints their mean. All arithmetic is in
// 4-byte reals; the count is read as a real number and is the divisor. It makes the same
// C calls as programs/avgvec.
#include "rtlib/rtlib.hpp"

namespace {

constexpr int32_t CAPACITY = 100;

// The program's static storage, zero at start.
struct AvgvecData {
  float n = 0.0f;
  float x = 0.0f;
  float a[CAPACITY + 1] = {};  // a(1) .. a(100); element 0 is unused
  float mean = 0.0f;
};
AvgvecData data;

// Real-to-integer conversion truncates toward zero through a 64-bit integer and keeps its
// low 32 bits, by the processor's own conversion (a value beyond the 64-bit range or a
// NaN raises the invalid-operation exception).
int32_t truncate_real(float value) {
  int64_t wide;
  asm volatile("cvttss2si %1, %0" : "=r"(wide) : "x"(value));
  return static_cast<int32_t>(static_cast<uint64_t>(wide) & 0xFFFFFFFFu);
}

}  // namespace

extern "C" int program_main(void) {
  using rtlib::default_input, rtlib::default_output;
  rtlib::write(default_output, "uneti broj clanova niza (do 100)");
  rtlib::read(default_input, data.n);

  rtlib::write(default_output, "uneti elemente niza");
  // The pass count is fixed before the first pass; a count above 100 reads 100 numbers
  // and still divides by the count typed.
  int32_t passes = truncate_real((data.n - 1.0f) + 1.0f);
  if (passes > CAPACITY) passes = CAPACITY;
  data.x = 1.0f;
  for (int32_t pass = 1; pass <= passes; ++pass) {
    rtlib::read(default_input, data.a[truncate_real(data.x)]);
    data.x = data.x + 1.0f;
  }

  float sum = 0.0f;
  for (int32_t k = 1; k <= CAPACITY; ++k) sum = sum + data.a[k];
  data.mean = sum / data.n;

  rtlib::write(default_output, "srednja vrednost niza je ", data.mean);
  return 0;
}
