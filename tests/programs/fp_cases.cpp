// Floating-point errors as a program meets them: the case named by the environment
// variable FP_CASE runs after one console WRITE (so the exit routine has a line to end).
// Exit status 0 means the case finished with the value it should have; 2 a wrong value;
// 3 an unknown case. Cases that report end the program with status 1 before that.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rtlib/rtlib.h"

namespace {

volatile float zero4 = 0.0f;
volatile float one4 = 1.0f;
volatile float big4 = 1.0e20f;
volatile float tiny4 = 1.0e-30f;
volatile float stored4 = -1.0f;
volatile long double stored10 = -1.0L;
volatile int32_t zero_int = 0;
volatile int32_t minus_one_int = -1;
volatile int32_t min_int = INT32_MIN;
volatile int32_t stored_int = 0;

// The hardware's own answer to an integer division is wanted (the signal), not the
// undefined-behaviour check of a sanitizer build.
__attribute__((no_sanitize("undefined"))) int32_t divide(int32_t a, int32_t b) { return a / b; }

void say(const char* text) {
  io_write_begin(DEFAULT_OUTPUT_UNIT, nullptr, 0, nullptr, 0, 0);
  io_out_char(text, static_cast<int32_t>(std::strlen(text)));
  io_write_end();
}

int run(const char* name) {
  if (std::strcmp(name, "sqrt_negative") == 0) {
    stored10 = math_sqrt(-4.0L);
  } else if (std::strcmp(name, "pow_negative_base") == 0) {
    stored10 = math_pow(-4.0L, 0.5L);
  } else if (std::strcmp(name, "pow_zero_negative") == 0) {
    stored10 = math_pow(0.0L, -1.0L);
  } else if (std::strcmp(name, "pow_overflow") == 0) {
    stored10 = math_pow(1.0e200L, 2.0L);
  } else if (std::strcmp(name, "pow_underflow") == 0) {
    stored10 = math_pow(1.0e-200L, 2.0L);
    return stored10 == 0.0L ? 0 : 2;
  } else if (std::strcmp(name, "zero_by_zero") == 0) {
    stored4 = zero4 / zero4;
  } else if (std::strcmp(name, "one_by_zero") == 0) {
    stored4 = one4 / zero4;
  } else if (std::strcmp(name, "store_overflow") == 0) {
    // 1.0E40 is a double-precision result; storing it as a 4-byte real overflows, and the
    // next function call delivers the exception.
    stored4 = static_cast<float>(math_pow(big4, 2.0L));
    stored10 = math_sqrt(4.0L);
  } else if (std::strcmp(name, "integer_divide") == 0) {
    stored_int = divide(7, zero_int);
  } else if (std::strcmp(name, "integer_overflow") == 0) {
    stored_int = divide(min_int, minus_one_int);
  } else if (std::strcmp(name, "product_underflow") == 0) {
    stored4 = tiny4 * tiny4;
    return stored4 == 0.0f ? 0 : 2;
  } else if (std::strcmp(name, "square_root") == 0) {
    stored4 = static_cast<float>(math_sqrt(2.25L));
    return stored4 == 1.5f ? 0 : 2;
  } else {
    return 3;
  }
  return 2;  // a case that should have reported came back
}

}  // namespace

extern "C" int program_main() {
  const char* name = std::getenv("FP_CASE");
  say("started");
  return run(name != nullptr ? name : "");
}
