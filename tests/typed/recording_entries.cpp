// The C entries of rtlib.h as a recorder: each call appends its name and arguments to
// recorded_calls, and an input entry stores a fixed value, so that a test sees exactly
// which calls a statement of the typed layer makes. Linked instead of the library.
#include "recording_entries.h"

#include <cstdio>
#include <cstring>

// Each entry has the form name(arguments), with the arguments joined by commas and no blanks, for
// example "io_close(24,null,0)". Nothing here clears the list, so a test clears it before the
// statement it checks.
std::vector<std::string> recorded_calls;
// Each input entry returns this value unchanged, so setting it to -1 makes every item of a READ
// answer end of file.
int32_t input_status = 0;

namespace {

// A null pointer is recorded as the bare word null, so a test can tell it from an empty text,
// which is recorded as "". A negative length measures up to the terminating zero instead.
std::string text(const char* p, int32_t n) {
  if (p == nullptr) return "null";
  return "\"" + std::string(p, n < 0 ? std::strlen(p) : static_cast<size_t>(n)) + "\"";
}

// Builds "name(a,b,...)" with a comma fold over the arguments. The first flag keeps a comma out of
// the front, so a call with no arguments is recorded as "name()". The result is always 0, so each
// output, begin and end entry reports success.
template <typename... A>
int32_t record(const char* name, const A&... args) {
  std::string call = std::string(name) + "(";
  bool first = true;
  auto add = [&](const std::string& a) {
    call += (first ? "" : ",") + a;
    first = false;
  };
  (void)add;
  (add(args), ...);
  recorded_calls.push_back(call + ")");
  return 0;
}

// %g keeps whole numbers free of decimals: 1.5 gives "1.5" and 4 gives "4". It keeps only six
// significant digits, so 2147483647 gives "2.14748e+09".
std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

extern "C" {

int32_t io_write_begin(int32_t unit, const char* fmt, int32_t fmt_len, const char* adv,
                       int32_t adv_len, int32_t flags) {
  // The advance length is not recorded, only its text; the format length is recorded after the
  // format text.
  return record("io_write_begin", num(unit), text(fmt, fmt_len), num(fmt_len), text(adv, adv_len),
                num(flags));
}
int32_t io_read_begin(int32_t unit, const char* fmt, int32_t fmt_len, const char* adv,
                      int32_t adv_len, int32_t* size_var, int32_t flags) {
  // Only whether a size variable was passed is recorded, as null or the word size, never its
  // address or value.
  return record("io_read_begin", num(unit), text(fmt, fmt_len), num(fmt_len), text(adv, adv_len),
                size_var == nullptr ? std::string("null") : "size", num(flags));
}
int32_t io_write_end(void) { return record("io_write_end"); }
int32_t io_read_end(void) { return record("io_read_end"); }

// Every output entry records its single value with num. OUT_PAIR also defines the formatted twin
// with the suffix _f, which records the same way, so the two differ only in name.
#define OUT_ENTRY(name, type) \
  int32_t name(type v) { return record(#name, num(v)); }
#define OUT_PAIR(name, type) OUT_ENTRY(name, type) OUT_ENTRY(name##_f, type)
OUT_PAIR(io_out_i1, int8_t)
OUT_PAIR(io_out_i2, int16_t)
OUT_PAIR(io_out_i4, int32_t)
OUT_PAIR(io_out_l1, int8_t)
OUT_PAIR(io_out_l2, int16_t)
OUT_PAIR(io_out_l4, int32_t)
OUT_PAIR(io_out_r4, float)
OUT_PAIR(io_out_r8, double)

#define OUT_COMPLEX(name, type) \
  int32_t name(type re, type im) { return record(#name, num(re), num(im)); }
OUT_COMPLEX(io_out_c8, float)
OUT_COMPLEX(io_out_c8_f, float)
OUT_COMPLEX(io_out_c16, double)
OUT_COMPLEX(io_out_c16_f, double)

#define OUT_TEXT(name) \
  int32_t name(const char* t, int32_t n) { return record(#name, text(t, n), num(n)); }
OUT_TEXT(io_out_char)
OUT_TEXT(io_out_char_f)
OUT_TEXT(io_out_chars)
OUT_TEXT(io_out_chars_f)

// An input entry stores 7 (each part of a complex number, 1 for a logical) and answers
// the status input_status.
#define IN_ENTRY(name, type, value) \
  int32_t name(type* v) {           \
    *v = value;                     \
    record(#name);                  \
    return input_status;            \
  }
#define IN_PAIR(name, type, value) IN_ENTRY(name, type, value) IN_ENTRY(name##_f, type, value)
IN_PAIR(io_in_i1, int8_t, 7)
IN_PAIR(io_in_i2, int16_t, 7)
IN_PAIR(io_in_i4, int32_t, 7)
IN_PAIR(io_in_l1, int8_t, 1)
IN_PAIR(io_in_l2, int16_t, 1)
IN_PAIR(io_in_l4, int32_t, 1)
IN_PAIR(io_in_r4, float, 7)
IN_PAIR(io_in_r8, double, 7)
#define IN_COMPLEX(name, type) \
  int32_t name(type* parts) {  \
    parts[0] = 7;              \
    parts[1] = 7;              \
    record(#name);             \
    return input_status;       \
  }
IN_COMPLEX(io_in_c8, float)
IN_COMPLEX(io_in_c8_f, float)
IN_COMPLEX(io_in_c16, double)
IN_COMPLEX(io_in_c16_f, double)
#define IN_TEXT(name)                           \
  int32_t name(char* t, int32_t n) {            \
    for (int32_t i = 0; i < n; ++i) t[i] = 'x'; \
    record(#name, num(n));                      \
    return input_status;                        \
  }
IN_TEXT(io_in_char)
IN_TEXT(io_in_char_f)

int32_t io_open(int32_t unit, const char* file, int32_t file_len, const char* status,
                int32_t status_len, const char* access, int32_t access_len, const char* form,
                int32_t form_len, const int32_t* recl, const char* blank, int32_t blank_len,
                const char* position, int32_t position_len, const char* action, int32_t action_len,
                const char* delim, int32_t delim_len, const char* pad, int32_t pad_len,
                const int32_t* buffer_size, const char* carriage_control,
                int32_t carriage_control_len, const int32_t* window_focus, const char* mode,
                int32_t mode_len, const char* share, int32_t share_len, const char* title,
                int32_t title_len, int32_t flags) {
  // An absent optional number is recorded as null, and a present one as its value, so recl
  // pointing at 80 is recorded as 80.
  auto opt = [](const int32_t* p) { return p == nullptr ? std::string("null") : num(*p); };
  // Each text argument is recorded with its own length, so the length parameters add no separate
  // entries. The order follows the parameter order, with flags last.
  return record("io_open", num(unit), text(file, file_len), text(status, status_len),
                text(access, access_len), text(form, form_len), opt(recl), text(blank, blank_len),
                text(position, position_len), text(action, action_len), text(delim, delim_len),
                text(pad, pad_len), opt(buffer_size), text(carriage_control, carriage_control_len),
                opt(window_focus), text(mode, mode_len), text(share, share_len),
                text(title, title_len), num(flags));
}

int32_t io_close(int32_t unit, const char* status, int32_t status_len, int32_t flags) {
  return record("io_close", num(unit), text(status, status_len), num(flags));
}

// A reduction of a 2-by-3 view records its shape and answers a result of its own.
void sum_along_dim(ArrayDescriptor* result, int32_t rank, const ArrayDescriptor* source,
                   int32_t dim) {
  // Only the first two dimensions are recorded, because the tests pass 2-by-3 views. With lower
  // bounds 1 and strides 4 and 8, the offset is -(4+8) = -12.
  record("sum_along_dim", num(rank), num(source->dims[0].extent), num(source->dims[1].extent),
         num(source->dims[0].stride), num(source->dims[1].stride), num(source->offset), num(dim));
  *result = ArrayDescriptor{};
  result->rank = rank - 1;
  // The kept extent is the one not reduced. Reducing a 2-by-3 view along dim 1 leaves 3 elements,
  // and along dim 2 leaves 2. Stride 4 is the size of one int32_t.
  result->dims[0] = {dim == 1 ? source->dims[1].extent : source->dims[0].extent, 4, 1};
  auto* values = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * result->dims[0].extent));
  // The values 10, 11, 12, ... are fixed markers rather than sums, so a test can see that the
  // elements it prints came from this result.
  for (int32_t i = 0; i < result->dims[0].extent; ++i) values[i] = 10 + i;
  // The malloc'd storage is reachable only through result->base.
  result->base = values;
  result->kind = 30;
}
void product_along_dim(ArrayDescriptor* result, int32_t rank, const ArrayDescriptor* source,
                       int32_t dim) {
  // The product entry reuses the sum entry's recording and result. It then replaces the first
  // three characters, "sum", so the entry reads "product_along_dim(...)".
  sum_along_dim(result, rank, source, dim);
  recorded_calls.back().replace(0, 3, "product");
}

}  // extern "C"
