// List-directed input: see list_input.h. Called by the executor as the engine of a READ
// without a format, once per piece of items.
#include "rtlib/edit/list_input.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "rtlib/edit/edit_buffer.h"
#include "rtlib/edit/edit_descriptor.h"
#include "rtlib/edit/input_conversion.h"
#include "rtlib/edit/plain_number.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"
#include "rtlib/services/errors.h"

namespace rtlib {

ListInputState list_input_state;

namespace {

ListInputState& ls = list_input_state;

constexpr int CR = '\r';
constexpr int LF = '\n';
// A written exponent beyond this is left to the character loop and the full conversion.
constexpr int32_t EXPONENT_LIMIT = 100000;
constexpr uint64_t EXACT_MANTISSA_LIMIT = 1'000'000'000'000'000;  // 10^15

void collect(int c) {
  if (ls.value_length < EDIT_VALUE_MAX) edit_buffer.text[ls.value_length++] = static_cast<char>(c);
}

// The characters that end or change an unquoted value once it has begun: blank, tab,
// comma, slash, asterisk and the record ends. Any other character is simply collected.
constexpr auto ENDS_VALUE = [] {
  std::array<bool, 256> ends{};
  for (const unsigned char c : {' ', '\t', ',', '/', '*', '\r', '\n'}) ends[c] = true;
  return ends;
}();

// The characters that end a value: blank, tab, comma, slash and the record ends.
constexpr auto SEPARATES = [] {
  std::array<bool, 256> ends = ENDS_VALUE;
  ends['*'] = false;
  return ends;
}();

constexpr bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The first position from p on (at most last + 1) that holds neither a blank nor a tab;
// runs of blanks are passed eight at a time.
int32_t skip_blanks(const uint8_t* record, int32_t p, int32_t last) {
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t EIGHT_BLANKS = 0x2020202020202020;
  while (last - p >= 7) {
    uint64_t word;
    std::memcpy(&word, record + p, sizeof word);
    const uint64_t other = word ^ EIGHT_BLANKS;
    if (other != 0) {
      p += std::countr_zero(other) / 8;  // the first byte that is no blank
      break;
    }
    p += 8;
  }
  while (p <= last && (record[p] == ' ' || record[p] == '\t')) ++p;
  return p;
}

// Takes the digits from p on (at most up to last) into mantissa, ten times it plus each
// digit (modulo 2^64), and answers the position after them.
int32_t take_digits(const uint8_t* r, int32_t p, int32_t last, uint64_t& mantissa) {
  for (uint32_t d; p <= last && (d = r[p] - uint32_t{'0'}) < 10; ++p) mantissa = mantissa * 10 + d;
  return p;
}

// Takes what the record buffer already holds straight from it: blanks before a value,
// and the plain characters of a value begun. Whatever needs a decision (and the next
// record) is left to the character loop.
void take_plain_characters(bool repeat_pending) {
  Unit& u = *exec_state.unit;
  const uint8_t* const record = u.record;
  int32_t p = u.pos;
  const int32_t last = u.last;
  if (ls.value_length == 0) {
    if (!repeat_pending) p = skip_blanks(record, p, last);
  } else {
    const int32_t from = p;
    while (p <= last && !ENDS_VALUE[record[p]]) ++p;
    const int32_t n = std::min(p - from, EDIT_VALUE_MAX - ls.value_length);
    if (n > 0) {
      std::memcpy(edit_buffer.text + ls.value_length, record + from, static_cast<size_t>(n));
      ls.value_length += n;
    }
  }
  u.pos = p;
}

// Copies the collected text into a character element, truncated or padded with blanks.
void store_text(uint8_t* to, int32_t length, int32_t from) {
  int32_t n = ls.value_length < length ? ls.value_length : length;
  if (n > from) std::memcpy(to + from, edit_buffer.text + from, static_cast<size_t>(n - from));
  if (n < from) n = from;
  if (length > n) std::memset(to + n, ' ', static_cast<size_t>(length - n));
}

bool plain_text_value(const char* text, int32_t length, double& value);

void store_value(bool fresh) {
  CurrentItem& item = exec_state.item;
  switch (io_class(item.type)) {
    case IoClass::Integer:
      if (ls.scan_state != SCAN_NORMAL) raise_error(76, exec_state.kind);
      store_integer_item(convert_integer_value(ls.value_length));
      break;
    case IoClass::Real: {
      if (ls.scan_state != SCAN_NORMAL) raise_error(76, exec_state.kind);
      double value;
      if (plain_text_value(edit_buffer.text, ls.value_length, value)) {
        store_real_item(value);
      } else {
        convert_real_value(edit_buffer.text, ls.value_length);
      }
      break;
    }
    case IoClass::Complex: {
      if (ls.scan_state != SCAN_PARENTHESIZED) raise_error(76, exec_state.kind);
      if (ls.comma_position < 0) raise_error(78, exec_state.kind);
      uint8_t* const element = item.addr;
      convert_real_value(edit_buffer.text, ls.comma_position);
      item.addr = element + item.size;
      convert_real_value(edit_buffer.text + ls.comma_position + 1,
                         ls.value_length - ls.comma_position - 1);
      item.addr = element;
      break;
    }
    case IoClass::Logical: convert_logical_value(ls.value_length); break;
    case IoClass::Character:
      // A fresh quoted value went into the element as it was read; a repeat copies it.
      store_text(item.addr, item.size, fresh && ls.quoted ? ls.quoted_stored : 0);
      break;
    default: break;
  }
}

// Scans the characters of one value; answers true for a value, false for a null value.
// Whatever ends a value with nothing collected makes it a null value, an empty quoted
// value ('') and empty parentheses (()) included.
bool scan_value() {
  CurrentItem& item = exec_state.item;
  const bool into_text = item.type == static_cast<int32_t>(IoType::Char);
  bool repeat_pending = false;
  for (;;) {
    if (ls.scan_state == SCAN_NORMAL) take_plain_characters(repeat_pending);
    int c = next_char();
    if (c == CR || c == LF) {
      step_back();
      finish_record();
      // Inside a quoted or parenthesized value the record end is not part of the value
      // and does not end it: the value goes on with the next record, which is still to
      // be finished when the value ends. A quoted value skips that record's first
      // character, the blank that list-directed output begins a continuation record with.
      if (ls.scan_state == SCAN_QUOTED) {
        const int first = next_char();
        if (first == CR || first == LF) step_back();
      }
      if (ls.scan_state != SCAN_NORMAL) continue;
      if (ls.value_length > 0 || repeat_pending) ls.record_ended = true;
      c = ' ';
    }
    if (ls.scan_state == SCAN_QUOTED) {
      if (c == ls.quote_char) {
        const int after = next_char();
        if (after != ls.quote_char) {
          if (after == LF) step_back();
          ls.last_separator = static_cast<char>(after);
          return ls.value_length > 0;
        }
      }
      if (into_text && ls.quoted_stored < item.size)
        item.addr[ls.quoted_stored++] = static_cast<uint8_t>(c);
      collect(c);
      continue;
    }
    switch (c) {
      case ' ':
      case '\t':
        if ((ls.value_length == 0 && !repeat_pending) || ls.scan_state == SCAN_PARENTHESIZED)
          continue;
        ls.last_separator = ' ';
        return ls.value_length > 0;
      case '(':
        if (ls.value_length == 0) {
          ls.scan_state = SCAN_PARENTHESIZED;
          continue;
        }
        break;
      case ')':
        if (ls.scan_state == SCAN_PARENTHESIZED) {
          ls.last_separator = ' ';
          return ls.value_length > 0;
        }
        break;
      case '\'':
      case '"':
        if (ls.value_length == 0) {
          ls.scan_state = SCAN_QUOTED;
          ls.quote_char = static_cast<char>(c);
          ls.quoted = true;
          continue;
        }
        break;
      case '*': {
        if (repeat_pending) raise_error(75, exec_state.kind);
        const auto count = static_cast<uint32_t>(convert_integer_value(ls.value_length));
        if (count == 0) raise_error(74, exec_state.kind);
        ls.repeat_left = count - 1;
        ls.value_length = 0;
        repeat_pending = true;
        continue;
      }
      case ',':
        if (ls.value_length == 0 && !repeat_pending && ls.last_separator == ' ') {
          ls.last_separator = ',';
          continue;
        }
        if (ls.scan_state == SCAN_PARENTHESIZED) {
          ls.comma_position = ls.value_length;
          break;
        }
        ls.last_separator = ',';
        return ls.value_length > 0;
      case '/': ls.last_separator = '/'; return ls.value_length > 0;
      default: break;
    }
    collect(c);
  }
}

// Stores a plain value into the current real element as store_real_item does, a 4-byte
// real without the call. A plain value is a mantissa below 10^15 times a power of ten
// up to 10^22, below 10^37: always within the range of a 4-byte real.
[[gnu::always_inline]] inline void store_plain_real(double value) {
  CurrentItem& item = exec_state.item;
  if (item.type == static_cast<int32_t>(IoType::Real4)) {
    const auto single = static_cast<float>(value);
    std::memcpy(item.addr, &single, sizeof single);
  } else {
    store_real_item(value);
  }
}

// A plain value that the end of its record (at p) ends: the record finished, then the
// value stored.
[[gnu::noinline]] void end_plain_record_value(Unit& u, int32_t p, double value) {
  u.pos = p;
  finish_record();
  ls.record_ended = true;
  ls.last_separator = ' ';
  store_plain_real(value);
}

// What the character loop does with a value that a separator ends at p: the separator
// taken (a record end finishes the record), and the value stored.
[[gnu::always_inline]] inline void end_plain_value(Unit& u, int32_t start, int32_t p,
                                                   double value) {
  // The text need not go to the edit buffer: only a repeat count converts a value's text
  // again, and a value with one is read by the character loop.
  ls.value_length = std::min(p - start, EDIT_VALUE_MAX);
  const uint8_t separator = u.record[p];
  if (separator == CR || separator == LF) {
    end_plain_record_value(u, p, value);
    return;
  }
  u.pos = p + 1;
  ls.last_separator = separator == '\t' ? ' ' : static_cast<char>(separator);
  store_plain_real(value);
}

// The exponent of a value that stands at r[q]: a letter (E, e, D or d), a sign, or both,
// then one to three digits. Adds it to exponent and answers the position after it; -1
// (exponent unchanged) for anything else.
int32_t take_short_exponent(const uint8_t* r, int32_t q, int32_t& exponent) {
  const auto sign = [](uint8_t c) { return c == '+' || c == '-'; };
  const uint8_t c = r[q];
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++q;
  } else if (!sign(c)) {
    return -1;
  }
  const bool negative = r[q] == '-';
  if (sign(r[q])) ++q;
  const int32_t first = q;
  int32_t written = 0;
  for (; q < first + 3 && is_digit(r[q]); ++q) written = written * 10 + (r[q] - '0');
  if (q == first) return -1;
  exponent += negative ? -written : written;
  return q;
}

// Where the parts of a value in the window's plain form lie: its end (the first byte after
// its digits and point), its point (the end when it has none), its sign (0 or 1), the digits
// on each side of the point.
struct WindowForm {
  int32_t end;
  int32_t point;
  int32_t sign;
  int32_t whole;
  int32_t fraction;
};

// The form of a value at r (sixteen bytes readable), from the classes of the sixteen bytes:
// its end, its point and the check of its form at once. False for a text that is not
// digits with at most one point, at most eight digits on each side of it.
[[gnu::always_inline]] inline bool window_form(const uint8_t* r, WindowForm& form) {
  const __m128i window = load_window(r);
  const uint32_t all_digits = window_digits(window);
  const uint32_t all_points = window_bytes_equal(window, '.');
  const uint32_t sign = r[0] == '+' || r[0] == '-';
  // The digits and the point run up to the first byte that is neither (nor the sign).
  const int32_t end = std::countr_zero(~(all_digits | all_points | sign));
  const uint32_t in_value = (uint32_t{1} << end) - 1;
  const uint32_t points = all_points & in_value;
  if ((all_digits & in_value) == 0 || (points & (points - 1)) != 0) return false;
  const int32_t point = points != 0 ? std::countr_zero(points) : end;
  form = {end, point, static_cast<int32_t>(sign), point - static_cast<int32_t>(sign),
          end - point - (points != 0 ? 1 : 0)};
  return form.whole <= 8 && form.fraction <= 8;
}

// The integer that the digits of a value of this form at r make, the point left out.
[[gnu::always_inline]] inline uint64_t window_mantissa(const uint8_t* r, const WindowForm& form) {
  const DigitRuns runs = digits_before(r + form.point, form.whole, r + form.end, form.fraction);
  return runs.first * DIGIT_POWERS[form.fraction] + runs.second;
}

// The value whose digits end at r[end] and make mantissa, fraction of them after the point,
// negative or not: the short exponent at r[end] taken, if any. Answers the position of the
// separator; -1 for anything else.
[[gnu::always_inline]] inline int32_t window_form_value(const uint8_t* r, int32_t end,
                                                        int32_t fraction, bool negative,
                                                        uint64_t mantissa, double& value) {
  // The mantissa has at most 15 digits: as exact_decimal_value converts it.
  if (mantissa >= EXACT_MANTISSA_LIMIT) return -1;
  const auto m = static_cast<double>(mantissa);
  int32_t after = end;
  if (SEPARATES[r[end]]) {
    // No exponent: the power of ten is that of the digits after the point, 10^0 to 10^8.
    value = m / EXACT_POWERS_OF_TEN[fraction];
  } else {
    int32_t exponent = -fraction;
    after = take_short_exponent(r, end, exponent);
    if (after < 0 || !SEPARATES[r[after]] || exponent < -EXACT_POWER_MAX ||
        exponent > EXACT_POWER_MAX) {
      return -1;
    }
    value = exponent < 0 ? m / EXACT_POWERS_OF_TEN[-exponent] : m * EXACT_POWERS_OF_TEN[exponent];
  }
  if (negative) value = -value;
  return after;
}

// The plain form that the window reads: a sign, digits with at most one point, at most
// eight digits on each side of it, sixteen bytes at most, then perhaps a short exponent,
// and a separator. For such a value at r (DIGITS_READ_AHEAD bytes from r and eight in
// front of it readable) sets value and answers the position of the separator; -1 for
// anything else. The digits of each side are converted together, from the eight bytes
// that end at the point and at the end. With at most 15 digits the mantissa and the power
// of ten are those that the scanners find, and the value the same one exact step.
[[gnu::always_inline]] inline int32_t window_value(const uint8_t* r, double& value) {
  WindowForm form;
  if (!window_form(r, form)) return -1;
  return window_form_value(r, form.end, form.fraction, r[0] == '-', window_mantissa(r, form),
                           value);
}

// A value at p in the window's plain form, the record holding DIGITS_READ_AHEAD bytes
// from p and eight in front of it: converted straight from the record, the separator
// taken. Answers false, having taken nothing, for anything else.
[[gnu::always_inline]] inline bool read_window_real(Unit& u, int32_t p) {
  double value;
  const int32_t after = window_value(u.record + p, value);
  if (after < 0) return false;
  end_plain_value(u, p, p + after, value);
  return true;
}

// The value of a collected text (a value that the character loop read) when the whole
// text is in the window's plain form; false for any other text, which the full
// conversion then reads. The window reads a copy, padded with bytes that are neither
// part of a value nor a separator, and a blank after the text.
bool plain_text_value(const char* text, int32_t length, double& value) {
  constexpr int32_t BEHIND = 8;
  constexpr int32_t LONGEST = WINDOW_BYTES + 5;  // the digits, a letter, a sign, 3 digits
  if (length <= 0 || length > LONGEST) return false;
  uint8_t bytes[BEHIND + LONGEST + DIGITS_READ_AHEAD] = {};
  std::memcpy(bytes + BEHIND, text, static_cast<size_t>(length));
  bytes[BEHIND + length] = ' ';
  return window_value(bytes + BEHIND, value) == length;
}

// A real value written as a plain number (a sign, digits with at most one point, an
// exponent) at p, held whole by the record buffer and followed by a separator there, with
// digits that a double holds exactly: converted straight from the buffer one character
// at a time, for what the window does not take. Answers false for anything else.
[[gnu::noinline]] bool read_scalar_real(Unit& u, int32_t p) {
  const uint8_t* const r = u.record;
  const int32_t last = u.last;
  const int32_t start = p;
  const bool negative = p <= last && r[p] == '-';
  if (p <= last && (r[p] == '+' || r[p] == '-')) ++p;
  // All digits go into the mantissa; with at most 19 of them it is exact, and below 10^15
  // it holds at most 15 significant ones.
  uint64_t mantissa = 0;
  const int32_t integer_start = p;
  p = take_digits(r, p, last, mantissa);
  int32_t digits = p - integer_start;
  int32_t fraction = 0;  // digits after the point
  if (p <= last && r[p] == '.') {
    const int32_t fraction_start = p + 1;
    p = take_digits(r, fraction_start, last, mantissa);
    fraction = p - fraction_start;
    digits += fraction;
  }
  if (digits == 0) return false;
  const int32_t significant =
      digits <= 19 && mantissa < EXACT_MANTISSA_LIMIT ? EXACT_MANTISSA_DIGITS : INT32_MAX;
  int64_t exponent = -fraction;
  const auto sign = [](uint8_t c) { return c == '+' || c == '-'; };
  const auto letter = [](uint8_t c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; };
  if (p <= last && (letter(r[p]) || sign(r[p]))) {
    int32_t q = letter(r[p]) ? p + 1 : p;
    const bool negative_exponent = q <= last && r[q] == '-';
    if (q <= last && sign(r[q])) ++q;
    if (q > last || !is_digit(r[q])) return false;
    int32_t written = 0;
    for (; q <= last && is_digit(r[q]); ++q) {
      if (written > EXPONENT_LIMIT) return false;
      written = written * 10 + (r[q] - '0');
    }
    exponent += negative_exponent ? -written : written;
    p = q;
  }
  double value;
  if (p > last || !SEPARATES[r[p]] ||
      !exact_decimal_value(mantissa, significant, exponent, value)) {
    return false;
  }
  end_plain_value(u, start, p, negative ? -value : value);
  return true;
}

// What the character loop reads into the current element.
[[gnu::noinline]] void read_value_characters() {
  ls.value_length = 0;
  ls.scan_state = SCAN_NORMAL;
  ls.comma_position = -1;
  ls.quoted = false;
  ls.quoted_stored = 0;
  if (scan_value()) store_value(true);
}

// A real value at p that the window does not take: read by the scalar reader, else by
// the character loop.
[[gnu::noinline]] void read_other_real(Unit& u, int32_t p) {
  u.pos = p;
  if (!read_scalar_real(u, p)) read_value_characters();
}

// A value in the window's form at p, of the form found and the mantissa given, that
// goes on after its digits with what may be a short exponent: as read_window_real reads
// it, else as read_other_real. Kept out of read_real_value, which then saves fewer
// registers.
[[gnu::noinline]] void read_window_exponent_real(Unit& u, int32_t p, WindowForm form,
                                                 uint64_t mantissa) {
  const uint8_t* const r = u.record + p;
  double value;
  const int32_t after = window_form_value(r, form.end, form.fraction, r[0] == '-', mantissa, value);
  if (after < 0) {
    read_other_real(u, p);
    return;
  }
  end_plain_value(u, p, p + after, value);
}

// The blanks in front of a value passed, then the value read by the window, the scalar
// reader or the character loop; the record holds less than both windows need ahead.
[[gnu::noinline]] void read_real_near_end(Unit& u) {
  int32_t p = skip_blanks(u.record, u.pos, u.last);
  u.pos = p;
  // A value that may run past the end of the buffer in a record that goes on in the next
  // chunk: the buffer is refilled keeping it and the eight bytes in front, so that the
  // window reads it rather than the character loop.
  if (const int32_t rest = u.last + 1 - p; rest < DIGITS_READ_AHEAD && p >= 8 &&
                                           std::memchr(u.record + p, LF, rest) == nullptr &&
                                           refill_keeping(p - 8)) {
    p = u.pos;
  }
  if (u.last - p >= DIGITS_READ_AHEAD - 1 && p >= 8 && read_window_real(u, p)) return;
  read_other_real(u, p);
}

// A real value written as a plain number (a sign, digits with at most one point, an
// exponent), held whole by the record buffer and followed by a separator there, with
// digits that a double holds exactly: it is converted straight from the buffer, in the
// one pass that finds it, and what the character loop does with such a value is done
// here (the separator taken, a record end finishing the record). Anything else goes to
// the scalar reader, then to the character loop. Every call here is the last step, so
// that the plain path needs few registers saved. A plain real sets what a value leaves
// for the next one (its length, its separator); the rest of the state serves only values
// that the character loop reads.
// Where the record holds the sixteen bytes from the value's position and the window's
// bytes after the first of them that is no blank (and eight in front), up to sixteen
// blanks and tabs are passed in one look, as skip_blanks passes them.
void read_real_value() {
  Unit& u = *exec_state.unit;
  const int32_t pos = u.pos;
  if (u.last - pos < WINDOW_BYTES + DIGITS_READ_AHEAD - 1 || pos < 8) {
    read_real_near_end(u);
    return;
  }
  const __m128i window = load_window(u.record + pos);
  const int32_t blanks =
      std::countr_zero(~(window_bytes_equal(window, ' ') | window_bytes_equal(window, '\t')));
  if (blanks >= WINDOW_BYTES) {
    read_real_near_end(u);
    return;
  }
  const int32_t p = pos + blanks;
  const uint8_t* const r = u.record + p;
  WindowForm form;
  if (window_form(r, form)) {
    const uint64_t mantissa = window_mantissa(r, form);
    // The mantissa has at most 15 digits: as exact_decimal_value converts it.
    if (mantissa < EXACT_MANTISSA_LIMIT) {
      if (!SEPARATES[r[form.end]]) {
        read_window_exponent_real(u, p, form, mantissa);
        return;
      }
      // No exponent: the power of ten is that of the digits after the point, 10^0 to 10^8.
      double value = static_cast<double>(mantissa) / EXACT_POWERS_OF_TEN[form.fraction];
      if (r[0] == '-') value = -value;
      end_plain_value(u, p, p + form.end, value);
      return;
    }
  }
  read_other_real(u, p);
}

// A repeat of the value before into the current element.
[[gnu::noinline]] void repeat_value() {
  --ls.repeat_left;
  if (ls.value_length > 0) store_value(false);
}

// One value into the current element: a repeat of the value before, a plain real
// straight from the record, or what the character loop reads.
inline void read_one_value() {
  if (ls.repeat_left != 0) {
    repeat_value();
    return;
  }
  ls.record_ended = false;
  if (io_class(exec_state.item.type) == IoClass::Real) {
    read_real_value();
  } else {
    read_value_characters();
  }
}

// The elements of an array item, one value each until a slash ends the values.
[[gnu::noinline]] void read_list_elements() {
  CurrentItem& item = exec_state.item;
  const int32_t step = io_class(item.type) == IoClass::Complex ? 2 * item.size : item.size;
  for (int32_t element = 0; element < item.count; ++element) {
    if (!(ls.last_separator == '/' && ls.repeat_left == 0)) read_one_value();
    item.addr += step;
  }
}

}  // namespace

void read_list_value() { read_one_value(); }

void read_list_items(int32_t first) {
  if (first) {
    ls.reset();
    Unit* unit = exec_state.unit;
    unit->fmt_desc = DESC_F;
    unit->fmt_d = 0;
    unit->fmt_scale = 0;
  }
  for (;;) {
    switch (next_list_item()) {
      case ListMark::Pause: return;
      case ListMark::End:
        if (!ls.record_ended) finish_record();
        return;
      case ListMark::Item: break;
    }
    read_list_item();
  }
}

// Kept out of read_list_items, whose piece loop then needs no registers saved.
[[gnu::noinline]] void read_list_item() {
  if (exec_state.item.count != 1) {
    read_list_elements();
    return;
  }
  // A scalar: the loop of the elements with one element.
  if (!(ls.last_separator == '/' && ls.repeat_left == 0)) read_one_value();
}

}  // namespace rtlib
