// The strong reference of each workload: plain C++ that produces (or parses) the same bytes
// as the rtlib workload and does no more work than the bytes need. A 4-byte real gets only
// the digits its field shows, from one exact 128-bit product of its significand and a power
// of ten; output goes out in 64 KiB blocks of static memory, input comes in the same way.
// bench/run times it beside the workload and compares the outputs.
//
//   reference a N stdout|file   list-directed reals, records as a file unit or the console has them
//   reference b N               "(' ',6F6.2)" records
//   reference c N stdin|file    reads the records of a and prints the sum on standard error
//   reference d N               list-directed integers on the console
//   reference G N               writes bench_g.txt, the "(6F10.3)" records that g reads
//   reference g N               reads bench_g.txt and prints the sum on standard error
//   reference r N               SUM and PRODUCT along both dimensions of a 1000 x N/1000 array
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/workloads/workload_values.h"

namespace {

using rtlib::bench::workload_fitting_real;
using rtlib::bench::workload_integer;
using rtlib::bench::workload_read_field;
using rtlib::bench::workload_real;
using u128 = unsigned __int128;

constexpr uint64_t POW10[20] = {1ull,
                                10ull,
                                100ull,
                                1000ull,
                                10000ull,
                                100000ull,
                                1000000ull,
                                10000000ull,
                                100000000ull,
                                1000000000ull,
                                10000000000ull,
                                100000000000ull,
                                1000000000000ull,
                                10000000000000ull,
                                100000000000000ull,
                                1000000000000000ull,
                                10000000000000000ull,
                                100000000000000000ull,
                                1000000000000000000ull,
                                10000000000000000000ull};
constexpr double POW10_DOUBLE[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// |value| * 10^s rounded half away from zero, exactly: the significand times 10^s in 128
// bits, then the binary exponent as a shift (or, for s < 0, a division by 10^-s).
uint64_t scaled_rounded(float value, int s) {
  const uint32_t bits = std::bit_cast<uint32_t>(value) & 0x7FFFFFFF;
  const int biased = static_cast<int>(bits >> 23);
  const uint64_t m = biased != 0 ? ((bits & 0x7FFFFF) | 0x800000) : (bits & 0x7FFFFF);
  const int e2 = (biased != 0 ? biased : 1) - 150;
  if (s >= 0) {
    const u128 p = static_cast<u128>(m) * POW10[s];
    if (e2 >= 0) return static_cast<uint64_t>(p << e2);
    const int shift = -e2;
    if (shift >= 127) return 0;
    const u128 q = p >> shift;
    const u128 rest = p - (q << shift);
    return static_cast<uint64_t>(q) + (rest >= (static_cast<u128>(1) << (shift - 1)) ? 1 : 0);
  }
  const u128 whole = e2 >= 0 ? static_cast<u128>(m) << e2 : static_cast<u128>(m >> -e2);
  const uint64_t divisor = POW10[-s];
  const u128 q = whole / divisor;
  return static_cast<uint64_t>(q) + (2 * (whole - q * divisor) >= divisor ? 1 : 0);
}

// Seven significant digits of a non-zero 4-byte real as an integer 10^6 <= digits < 10^7,
// and its decimal exponent X (10^(X-1) <= |value| < 10^X, after rounding).
struct Seven {
  uint32_t digits;
  int exponent;
};

Seven seven_digits(float value) {
  const double magnitude = value < 0 ? -static_cast<double>(value) : value;
  int x = static_cast<int>(((std::bit_cast<uint64_t>(magnitude) >> 52) - 1023) * 78913 >> 18) + 1;
  auto power = [](int k) { return k >= 0 ? POW10_DOUBLE[k] : 1.0 / POW10_DOUBLE[-k]; };
  while (magnitude >= power(x)) ++x;
  while (magnitude < power(x - 1)) --x;
  uint64_t d = scaled_rounded(value, 7 - x);
  if (d >= 10000000) {
    d /= 10;
    ++x;
  }
  return {static_cast<uint32_t>(d), x};
}

// Output in 64 KiB blocks of static memory.
alignas(64) char block[1 << 16];
char* out = block;
int out_fd = 1;

void flush_block() {
  for (const char* q = block; q < out;) {
    const ssize_t k = write(out_fd, q, static_cast<size_t>(out - q));
    if (k <= 0) std::exit(1);
    q += k;
  }
  out = block;
}

// Room for one record of every workload.
void reserve() {
  if (out > block + sizeof block - 256) flush_block();
}

constexpr char PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the n low decimal digits of v at p (leading zeros kept).
void put_digits(char* p, uint32_t v, int n) {
  for (; n >= 2; n -= 2, v /= 100) std::memcpy(p + n - 2, PAIRS + 2 * (v % 100), 2);
  if (n == 1) *p = static_cast<char>('0' + v % 10);
}

// The 15-column list-directed field of a 4-byte real: F form with six decimals from 1 up
// to below 10^7, E form with seven digits otherwise.
void list_real(float value) {
  char* const field = out;
  std::memset(field, ' ', 15);
  const bool negative = value < 0;
  if (value == 0) {
    std::memcpy(field + 3, "0.000000E+00", 12);
  } else {
    const Seven g = seven_digits(value);
    char digits[8];
    put_digits(digits, g.digits, 7);
    if (g.exponent > 0 && g.exponent < 8) {
      const int length = g.exponent + 7 + (negative ? 1 : 0);
      char* p = field + 15 - length;
      if (negative) *p++ = '-';
      std::memcpy(p, digits, static_cast<size_t>(g.exponent));
      p += g.exponent;
      *p++ = '.';
      std::memcpy(p, digits + g.exponent, static_cast<size_t>(7 - g.exponent));
      std::memset(p + 7 - g.exponent, '0', static_cast<size_t>(g.exponent - 1));
    } else {
      const int shown = g.exponent - 1;
      char* p = field + (negative ? 2 : 3);
      if (negative) *p++ = '-';
      *p++ = digits[0];
      *p++ = '.';
      std::memcpy(p, digits + 1, 6);
      p += 6;
      *p++ = 'E';
      *p++ = shown < 0 ? '-' : '+';
      put_digits(p, static_cast<uint32_t>(shown < 0 ? -shown : shown), 2);
    }
  }
  out += 15;
}

// The 6-column F6.2 field of a value below 1000 in magnitude.
void f6_2(float value) {
  const uint64_t scaled = value == 0 ? 0 : scaled_rounded(value, 2);
  char* const field = out;
  std::memset(field, ' ', 6);
  char* p = field + 6;
  p -= 2;
  put_digits(p, static_cast<uint32_t>(scaled % 100), 2);
  *--p = '.';
  for (uint64_t whole = scaled / 100; whole > 0; whole /= 10)
    *--p = static_cast<char>('0' + whole % 10);
  if (value < 0 && scaled != 0) *--p = '-';
  out += 6;
}

// Input in 64 KiB blocks: the unread rest of a block moves to its front before the next read.
alignas(64) char in_block[(1 << 16) + 64];
const char* in_pos = in_block;
const char* in_end = in_block;
int in_fd = 0;

// Makes at least need bytes (or all that is left) available at in_pos.
void refill(size_t need) {
  if (static_cast<size_t>(in_end - in_pos) >= need) return;
  const size_t rest = static_cast<size_t>(in_end - in_pos);
  std::memmove(in_block, in_pos, rest);
  in_pos = in_block;
  in_end = in_block + rest;
  while (static_cast<size_t>(in_end - in_block) < (1 << 16)) {
    const ssize_t k =
        read(in_fd, const_cast<char*>(in_end), (1 << 16) - static_cast<size_t>(in_end - in_block));
    if (k <= 0) break;
    in_end += k;
  }
}

// A plain decimal number (sign, digits, point, digits, optional exponent) between p and end,
// converted as the library converts it: up to 15 digits and a power of ten up to 10^22 with
// one exact multiplication or division, anything else by std::from_chars.
double parse_number(const char* p, const char* end, const char** stop) {
  const char* const start = p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t mantissa = 0;
  int digits = 0;
  int point = 0;
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  if (p < end && *p == '.') {
    for (++p; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits, ++point)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  }
  int exponent = 0;
  if (p < end && (*p == 'E' || *p == 'e')) {
    const bool minus = p[1] == '-';
    p += (p[1] == '-' || p[1] == '+') ? 2 : 1;
    for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p)
      exponent = exponent * 10 + (*p - '0');
    if (minus) exponent = -exponent;
  }
  *stop = p;
  const int power = exponent - point;
  double value;
  if (digits <= 15 && power >= -22 && power <= 22) {
    value = power >= 0 ? static_cast<double>(mantissa) * POW10_DOUBLE[power]
                       : static_cast<double>(mantissa) / POW10_DOUBLE[-power];
  } else {
    std::from_chars(start + (*start == '-' || *start == '+'), p, value);
  }
  return negative ? -value : value;
}

// SUM (or PRODUCT) along DIM=1, then DIM=2, of the rows x columns array a (column major),
// folded into check.
template <bool PRODUCT>
uint64_t reduce(const uint32_t* a, uint32_t* r, int32_t rows, int32_t columns, uint64_t check) {
  const auto combine = [](uint32_t total, uint32_t v) { return PRODUCT ? total * v : total + v; };
  for (int32_t j = 0; j < columns; ++j) {  // DIM=1: one total per column
    uint32_t total = PRODUCT ? 1u : 0u;
    for (int32_t i = 0; i < rows; ++i) total = combine(total, a[j * rows + i]);
    r[j] = total;
  }
  for (int32_t j = 0; j < columns; ++j) check = check * 31 + r[j];
  for (int32_t i = 0; i < rows; ++i) r[i] = PRODUCT ? 1u : 0u;  // DIM=2: one total per row
  for (int32_t j = 0; j < columns; ++j)
    for (int32_t i = 0; i < rows; ++i) r[i] = combine(r[i], a[j * rows + i]);
  for (int32_t i = 0; i < rows; ++i) check = check * 31 + r[i];
  return check;
}

int output_fd(bool file, const char* name) {
  return file ? open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char which = argv[1][0];
  const int32_t n = static_cast<int32_t>(std::atol(argv[2]));
  const bool file = argc > 3 && std::strcmp(argv[3], "file") == 0;
  // A file holds each record whole with CR LF after it; the console drops the leading blank.
  auto begin_record = [&] {
    reserve();
    if (which == 'b' || file) *out++ = ' ';
  };
  auto end_record = [&] {
    *out++ = '\r';
    *out++ = '\n';
  };
  switch (which) {
    case 'a':
      out_fd = output_fd(file, "bench_a.txt");
      for (int32_t i = 0; i < n; i += 6) {
        for (int32_t j = i; j < i + 6 && j < n; ++j) {
          if ((j - i) % 4 == 0) {
            if (j != i) end_record();
            begin_record();
          } else {
            *out++ = ' ';
          }
          list_real(workload_real(j));
        }
        end_record();
      }
      flush_block();
      return 0;
    case 'b':
      out_fd = output_fd(true, "bench_b.txt");
      for (int32_t i = 0; i < n; i += 6) {
        begin_record();
        for (int32_t j = i; j < i + 6 && j < n; ++j) f6_2(workload_fitting_real(j));
        end_record();
      }
      flush_block();
      return 0;
    case 'd':
      for (int32_t i = 0; i < n / 5; i += 6) {
        reserve();
        for (int32_t j = i; j < i + 6 && j < n / 5; ++j) {
          if (j != i) *out++ = ' ';
          char text[16];
          const char* end = std::to_chars(text, text + sizeof text, workload_integer(j)).ptr;
          const long length = end - text;
          std::memset(out, ' ', static_cast<size_t>(11 - length));
          std::memcpy(out + 11 - length, text, static_cast<size_t>(length));
          out += 11;
        }
        end_record();
      }
      flush_block();
      return 0;
    case 'G':
      // The data of g: six F10.3 fields a record, each a sign, digits, a point and three
      // decimals, right-justified.
      out_fd = output_fd(true, "bench_g.txt");
      for (int32_t i = 0; i < n; i += 6) {
        reserve();
        for (int32_t j = i; j < i + 6 && j < n; ++j) {
          const int32_t v = workload_read_field(j);
          const uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
          char* p = out + 10;
          p -= 3;
          put_digits(p, magnitude % 1000, 3);
          *--p = '.';
          uint32_t whole = magnitude / 1000;
          do {
            *--p = static_cast<char>('0' + whole % 10);
            whole /= 10;
          } while (whole > 0);
          if (v < 0) *--p = '-';
          std::memset(out, ' ', static_cast<size_t>(p - out));
          out += 10;
        }
        end_record();
      }
      flush_block();
      return 0;
    case 'c':
    case 'g': {
      in_fd =
          which == 'g' ? open("bench_g.txt", O_RDONLY) : (file ? open("bench_a.txt", O_RDONLY) : 0);
      double sum = 0;
      for (int32_t i = 0; i < n; ++i) {
        refill(64);
        if (which == 'c') {
          while (in_pos < in_end && (*in_pos == ' ' || *in_pos == '\r' || *in_pos == '\n'))
            ++in_pos;
        } else {
          while (in_pos < in_end && (*in_pos == '\r' || *in_pos == '\n')) ++in_pos;
        }
        refill(64);
        // Through a double, as a 4-byte real item is read; a formatted field is 10 columns.
        const char* field_end = which == 'g' ? in_pos + 10 : in_end;
        const char* p = in_pos;
        if (which == 'g')
          while (*p == ' ') ++p;
        const char* stop;
        sum += static_cast<float>(parse_number(p, field_end, &stop));
        in_pos = which == 'g' ? field_end : stop;
      }
      std::fprintf(stderr, "sum %.17g\n", sum);
      return 0;
    }
    case 'r': {
      // SUM and PRODUCT of 4-byte integers (wrapping) along each dimension of a 1000 x
      // n/1000 array, as two nested loops over the same memory.
      const int32_t rows = 1000;
      const int32_t columns = n / 1000 > 0 ? n / 1000 : 1;
      auto* a = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * rows * columns));
      for (int32_t k = 0; k < rows * columns; ++k) a[k] = rtlib::bench::workload_element(k);
      auto* r = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * (rows + columns)));
      uint64_t check = 0;
      check = reduce<false>(a, r, rows, columns, check);
      check = reduce<true>(a, r, rows, columns, check);
      std::fprintf(stderr, "check %llu\n", static_cast<unsigned long long>(check));
      return 0;
    }
    default: return 2;
  }
}
