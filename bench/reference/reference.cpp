// The near-limit reference of each workload: plain C++ that produces (or parses) the same
// bytes as the rtlib workload, with std::to_chars / std::from_chars into one buffer and one
// system call. bench/run times it beside the workload and compares the outputs.
//
//   reference a N stdout|file   list-directed reals, records as a file unit or the console has them
//   reference b N               "(' ',6F6.2)" records
//   reference c N stdin|file    reads the records of a and prints the sum on standard error
//   reference d N               list-directed integers on the console
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/workloads/workload_values.h"

namespace {

using rtlib::bench::workload_fitting_real;
using rtlib::bench::workload_integer;
using rtlib::bench::workload_real;

// Seven significant digits of a 4-byte real, rounded half away from zero from its 17-digit
// decimal form, and the decimal exponent X of 0.D1D2... x 10^X.
struct Digits {
  char d[8];
  int exponent;
  bool negative;
  bool zero;
};

Digits seven_digits(float value) {
  Digits r{};
  r.negative = std::signbit(value) && value != 0.0f;
  if (value == 0.0f) {
    std::memcpy(r.d, "0000000", 7);
    r.zero = true;
    return r;
  }
  char text[40];
  char* end =
      std::to_chars(text, text + sizeof text, static_cast<double>(value < 0 ? -value : value),
                    std::chars_format::scientific, 16)
          .ptr;
  // "d.dddddddddddddddde+XX": the exponent follows the 17 digits.
  char digits[17];
  digits[0] = text[0];
  std::memcpy(digits + 1, text + 2, 16);
  int exponent = 0;
  for (const char* q = text + 20; q < end; ++q) exponent = exponent * 10 + (*q - '0');
  exponent = (text[19] == '-' ? -exponent : exponent) + 1;
  bool carry = digits[7] >= '5';
  for (int i = 6; i >= 0 && carry; --i) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      carry = false;
    }
  }
  if (carry) {
    digits[0] = '1';
    ++exponent;
  }
  std::memcpy(r.d, digits, 7);
  r.exponent = exponent;
  return r;
}

// The 15-column list-directed field of a 4-byte real.
char* list_real(char* out, float value) {
  const Digits g = seven_digits(value);
  char text[32];
  char* p = text;
  if (g.negative) *p++ = '-';
  if (!g.zero && g.exponent > 0 && g.exponent < 8) {
    for (int i = 0; i < g.exponent; ++i) *p++ = g.d[i];
    *p++ = '.';
    for (int i = g.exponent; i < g.exponent + 6; ++i) *p++ = i < 7 ? g.d[i] : '0';
  } else {
    const int shown = g.zero ? 0 : g.exponent - 1;
    *p++ = g.d[0];
    *p++ = '.';
    for (int i = 1; i < 7; ++i) *p++ = g.d[i];
    *p++ = 'E';
    *p++ = shown < 0 ? '-' : '+';
    const int magnitude = shown < 0 ? -shown : shown;
    *p++ = static_cast<char>('0' + magnitude / 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
  }
  const long length = p - text;
  std::memset(out, ' ', 15 - length);
  std::memcpy(out + 15 - length, text, length);
  return out + 15;
}

// The 6-column F6.2 field of a value below 1000 in magnitude.
char* f6_2(char* out, float value) {
  const Digits g = seven_digits(value);
  // Round the 7 digits again to two decimals, half away from zero.
  long scaled = 0;
  const int digits_used = g.zero ? 0 : g.exponent + 2;
  for (int i = 0; i < digits_used && i < 7; ++i) scaled = scaled * 10 + (g.d[i] - '0');
  for (int i = 7; i < digits_used; ++i) scaled *= 10;
  if (digits_used >= 0 && digits_used < 7 && !g.zero && g.d[digits_used] >= '5') ++scaled;
  if (digits_used < 0) scaled = 0;
  // Sign, the integer digits (none below 1), the point and two decimals, right-justified.
  char text[16];
  char* end = text + sizeof text;
  char* p = end;
  *--p = static_cast<char>('0' + scaled % 10);
  *--p = static_cast<char>('0' + scaled / 10 % 10);
  *--p = '.';
  for (long whole = scaled / 100; whole > 0; whole /= 10)
    *--p = static_cast<char>('0' + whole % 10);
  if (g.negative && scaled != 0) *--p = '-';
  const long length = end - p;
  std::memset(out, ' ', 6 - length);
  std::memcpy(out + 6 - length, p, length);
  return out + 6;
}

void write_all(int fd, const std::vector<char>& bytes, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t k = write(fd, bytes.data() + done, n - done);
    if (k <= 0) std::exit(1);
    done += static_cast<size_t>(k);
  }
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
  std::vector<char> buffer(static_cast<size_t>(n) * 20 + 64);
  char* p = buffer.data();
  // A file holds each record whole with CR LF after it; the console drops the leading blank.
  auto begin_record = [&] {
    if (which == 'b' || file) *p++ = ' ';
  };
  auto end_record = [&] {
    *p++ = '\r';
    *p++ = '\n';
  };
  switch (which) {
    case 'a':
      for (int32_t i = 0; i < n; i += 6) {
        for (int32_t j = i; j < i + 6 && j < n; ++j) {
          if ((j - i) % 4 == 0) {
            if (j != i) end_record();
            begin_record();
          } else {
            *p++ = ' ';
          }
          p = list_real(p, workload_real(j));
        }
        end_record();
      }
      write_all(output_fd(file, "bench_a.txt"), buffer, static_cast<size_t>(p - buffer.data()));
      return 0;
    case 'b':
      for (int32_t i = 0; i < n; i += 6) {
        begin_record();
        for (int32_t j = i; j < i + 6 && j < n; ++j) p = f6_2(p, workload_fitting_real(j));
        end_record();
      }
      write_all(output_fd(true, "bench_b.txt"), buffer, static_cast<size_t>(p - buffer.data()));
      return 0;
    case 'd':
      for (int32_t i = 0; i < n / 5; i += 6) {
        for (int32_t j = i; j < i + 6 && j < n / 5; ++j) {
          if (j != i) *p++ = ' ';
          char text[16];
          const char* end = std::to_chars(text, text + sizeof text, workload_integer(j)).ptr;
          const long length = end - text;
          std::memset(p, ' ', 11 - length);
          std::memcpy(p + 11 - length, text, length);
          p += 11;
        }
        end_record();
      }
      write_all(1, buffer, static_cast<size_t>(p - buffer.data()));
      return 0;
    case 'c': {
      const int fd = file ? open("bench_a.txt", O_RDONLY) : 0;
      std::vector<char> in(static_cast<size_t>(n) * 20 + 64);
      size_t have = 0;
      for (ssize_t k; (k = read(fd, in.data() + have, in.size() - have)) > 0;) have += k;
      double sum = 0;
      const char* q = in.data();
      const char* end = q + have;
      for (int32_t i = 0; i < n; ++i) {
        while (q < end && (*q == ' ' || *q == '\r' || *q == '\n')) ++q;
        // Through a double, as a 4-byte real item is read.
        double value = 0;
        q = std::from_chars(q, end, value).ptr;
        sum += static_cast<float>(value);
      }
      std::fprintf(stderr, "sum %.17g\n", sum);
      return 0;
    }
    default: return 2;
  }
}
