// Fuzz target: number editing. Any bit pattern of a 4-byte integer, a 4-byte or an 8-byte
// real goes through any edit descriptor with any w, d, e, scale factor and sign mode. Checked:
// the answer is a length inside the edit buffer (or one of the two markers), the text is
// exactly that long, made of characters a number field may hold, and the text of an I, F or
// E field read back gives the edited value within the precision the field shows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "rtlib/edit/output_editing.h"

namespace {

using rtlib::EditDescriptor;

using rtlib::fuzz::check;

bool is_marker(int32_t n) {
  return n == rtlib::EDIT_TOO_LONG || n == rtlib::EDIT_EXPONENT_OVERFLOW;
}

// Checks the common shape of an editor's answer; answers the text, empty for a marker.
std::string_view checked_text(int32_t n, const char* out) {
  if (is_marker(n)) return {};
  check(n >= 0 && n <= rtlib::EDIT_VALUE_MAX, "length inside the edit buffer");
  check(out[n] == '\0' && std::strlen(out) == static_cast<size_t>(n), "NUL right after the text");
  for (int32_t i = 0; i < n; ++i) {
    const char c = out[i];
    if (c < ' ' || c >= 127 || (c == ' ' && i == 0)) std::fprintf(stderr, "text \"%s\"\n", out);
    check(c >= ' ' && c < 127 && !(c == ' ' && i == 0), "printable characters, no leading blank");
  }
  return std::string_view(out, static_cast<size_t>(n));
}

// The number a field shows, in extended precision: a double rounded to its digit limit
// may show a little more than the largest double.
long double parse(std::string_view text, bool& ok) {
  const std::string copy(text);
  char* end = nullptr;
  const long double value = std::strtold(copy.c_str(), &end);
  ok = !copy.empty() && end == copy.c_str() + copy.size() &&
       copy.find_first_of("xXnN") == std::string::npos;
  return value;
}

// The read-back value of an F or E field is within half a unit of its last shown digit of
// the value rounded first to the digit limit.
void check_real_read_back(const EditDescriptor& desc, double value, int32_t limit,
                          std::string_view text) {
  if (!std::isfinite(value) || desc.k != 0 || text.find('#') != std::string_view::npos) return;
  if (desc.code == rtlib::DESC_F) {
    bool ok = false;
    const long double shown = parse(text, ok);
    check(ok, "an F field reads back as a number");
    const long double tolerance =
        0.51L * std::pow(10.0L, -desc.d) +
        std::fabs(static_cast<long double>(value)) * std::pow(10.0L, 1 - limit);
    check(std::fabs(shown - static_cast<long double>(value)) <= tolerance,
          "an F field shows its value");
  } else if (desc.code == rtlib::DESC_E && desc.d >= 1 &&
             text.find('E') != std::string_view::npos) {
    bool ok = false;
    const long double shown = parse(text, ok);
    if (!ok) return;  // a 0.ddd+105 form without its letter is not a C++ number
    const int32_t shown_digits = desc.d < limit ? desc.d : limit;
    // In extended precision: for a subnormal value the tolerance is below the double range.
    const long double tolerance =
        std::fabs(static_cast<long double>(value)) * 1.01L * std::pow(10.0L, 1 - shown_digits);
    check(std::fabs(shown - static_cast<long double>(value)) <= tolerance ||
              (value == 0 && shown == 0),
          "an E field shows its value");
  }
}

constexpr uint8_t REAL_CODES[][2] = {
    {rtlib::DESC_LIST, 0},
    {rtlib::DESC_D, 0},
    {rtlib::DESC_E, 0},
    {rtlib::DESC_F, 0},
    {rtlib::DESC_G, 0},
    {rtlib::DESC_G, rtlib::SUB_G_LETTER_D},
    {rtlib::DESC_EXTENDED, rtlib::SUB_ES},
    {rtlib::DESC_EXTENDED, rtlib::SUB_EN},
    {rtlib::DESC_EXTENDED, rtlib::SUB_E_LETTER_D},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtlib::fuzz::FuzzInput in(data, size);
  EditDescriptor desc;
  desc.w = in.take_in(-4, 600);
  desc.d = in.take_in(-4, 600);
  desc.e = in.take_in(-2, 12);
  desc.k = in.take_in(-12, 12);
  desc.plus = in.take<uint8_t>() & 1;
  const int32_t what = in.take_in(0, 5);
  const uint64_t bits = in.take<uint64_t>();

  // Exactly the edit buffer, on the heap, so that a write past it is caught.
  const std::unique_ptr<char[]> out(new char[rtlib::EDIT_BUFFER_SIZE]);

  switch (what) {
    case 0: {  // I
      desc.code = rtlib::DESC_I;
      const int32_t value = static_cast<int32_t>(bits);
      const std::string_view text =
          checked_text(rtlib::edit_integer(value, desc, out.get()), out.get());
      if (!text.empty()) {
        bool ok = false;
        const long double shown = parse(text, ok);
        check(ok && shown == static_cast<double>(value), "an I field shows its value");
      }
      break;
    }
    case 1:
    case 2: {  // a 4-byte or an 8-byte real through every real descriptor
      const auto& code = REAL_CODES[bits % (sizeof REAL_CODES / sizeof REAL_CODES[0])];
      desc.code = code[0];
      desc.sub = code[1];
      const bool single = what == 1;
      const uint64_t pattern = in.take<uint64_t>();
      double value;
      int32_t n;
      if (single) {
        const uint32_t b = static_cast<uint32_t>(pattern);
        float f;
        std::memcpy(&f, &b, sizeof f);
        value = rtlib::widen_single(b);
        n = rtlib::edit_real(desc, &f, 11, out.get());
      } else {
        std::memcpy(&value, &pattern, sizeof value);
        n = rtlib::edit_real(desc, &value, 12, out.get());
      }
      const std::string_view text = checked_text(n, out.get());
      if (!text.empty() && desc.w > 0 && static_cast<int32_t>(text.size()) <= desc.w) {
        check_real_read_back(desc, value,
                             single ? rtlib::SINGLE_DIGIT_LIMIT : rtlib::DOUBLE_DIGIT_LIMIT, text);
      }
      break;
    }
    default: {  // Z, B, O of 1 to 8 bytes
      uint64_t item = bits;
      const int32_t sizes[] = {1, 2, 4, 8};
      const int32_t item_size = sizes[in.take_in(0, 3)];
      desc.code = what == 3 ? rtlib::DESC_Z : rtlib::DESC_EXTENDED;
      desc.sub = what == 4 ? rtlib::SUB_B : what == 5 ? rtlib::SUB_O : rtlib::SUB_NONE;
      desc.w = desc.w < 0 ? 0 : desc.w;
      desc.d = desc.d < 0 ? 0 : desc.d;
      int32_t n;
      if (what == 3) {
        n = rtlib::edit_hex(desc, &item, item_size, false, rtlib::EditDirection::Output, out.get(),
                            0);
      } else if (what == 4) {
        n = rtlib::edit_binary(desc, &item, item_size, false, rtlib::EditDirection::Output,
                               out.get(), 0);
      } else {
        n = rtlib::edit_octal(desc, &item, item_size, false, rtlib::EditDirection::Output,
                              out.get(), 0);
      }
      const std::string_view text = checked_text(n, out.get());
      for (const char c : text) {
        check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "radix digits only");
      }
      break;
    }
  }
  return 0;
}
