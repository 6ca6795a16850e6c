// rtlib.hpp: the typed C++20 interface over the C entries of rtlib.h. A statement is one
// call (rtlib::write, rtlib::read) that makes the begin call, one item call per item value
// chosen by the item's type (the _f entries when the statement has a format) and the end
// call: the same calls, in the same order, that a hand-written statement makes. A format
// given as a literal is compiled while the program compiles, by the library's own format
// compiler (format_compiler_core.h), so that a bad format is a compile error naming the
// format error and its column. The text is still what the begin call receives: the C
// begin call takes a format text only, and compiles it as for any other statement.
//
//   rtlib::write(rtlib::default_output, "x =", x);
//   rtlib::write(20, rtlib::format("(' ',6F6.2)"), values);
//   rtlib::read(rtlib::default_input, n);
//   rtlib::status s = rtlib::read(rtlib::iostat, 5, x);   // the status instead of a report
//   rtlib::open(20, "out.dat", {.status = "REPLACE", .delim = "QUOTE"});
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "rtlib/edit/format_compiler_core.h"
#include "rtlib/rtlib.h"

namespace rtlib {

// ---- Units ----

inline constexpr int32_t default_input = DEFAULT_INPUT_UNIT;
inline constexpr int32_t default_output = DEFAULT_OUTPUT_UNIT;

// ---- Logical values ----

// A logical value of 1, 2 or 4 bytes, as the logical entries take it: 1 is true, 0 false.
template <typename Int>
struct basic_logical {
  Int value = 0;
  constexpr basic_logical() = default;
  constexpr basic_logical(bool b) : value(b ? 1 : 0) {}  // NOLINT: a bool is a logical
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr bool operator==(basic_logical, basic_logical) = default;
};
using logical1 = basic_logical<int8_t>;
using logical2 = basic_logical<int16_t>;
using logical4 = basic_logical<int32_t>;
using logical = logical4;

// ---- Statuses ----

// The status of a statement that asked for it: 0, end of file (-1), end of record (-2) or
// an error number (6000 + n).
class status {
 public:
  constexpr status() = default;
  constexpr explicit status(int32_t code) : code_(code) {}
  constexpr bool ok() const { return code_ == 0; }
  constexpr bool end_of_file() const { return code_ == -1; }
  constexpr bool end_of_record() const { return code_ == -2; }
  constexpr bool is_error() const { return code_ > 0; }
  constexpr int32_t error_number() const { return code_ > 0 ? code_ : 0; }
  constexpr int32_t code() const { return code_; }
  constexpr explicit operator bool() const { return ok(); }
  friend constexpr bool operator==(status, status) = default;

 private:
  int32_t code_ = 0;
};

// Passed first, asks a statement for its status: errors, end of file and end of record
// are returned instead of reported.
struct iostat_t {
  explicit constexpr iostat_t() = default;
};
inline constexpr iostat_t iostat{};

// ---- Formats ----

namespace format_errors {
// A format literal with an error reads this array at its column, past its one element,
// which no constant evaluation may do: the compiler's message then names the function
// below (the error) and the subscript (the column of the descriptor in error, from 1).
inline constexpr char column[1] = {};

// clang-format off
constexpr char error_970_program_too_large_at_column(int32_t c) { return column[c]; }
constexpr char error_971_EN_or_ES_with_d_greater_than_w_at_column(int32_t c) { return column[c]; }
constexpr char error_972_EN_or_ES_with_exponent_width_0_at_column(int32_t c) { return column[c]; }
constexpr char error_980_number_required_at_column(int32_t c) { return column[c]; }
constexpr char error_981_no_opening_parenthesis_at_column(int32_t c) { return column[c]; }
constexpr char error_982_zero_or_sign_not_allowed_at_column(int32_t c) { return column[c]; }
constexpr char error_983_unexpected_number_at_column(int32_t c) { return column[c]; }
constexpr char error_984_H_or_P_without_number_at_column(int32_t c) { return column[c]; }
constexpr char error_986_groups_nested_too_deep_at_column(int32_t c) { return column[c]; }
constexpr char error_987_missing_point_and_d_at_column(int32_t c) { return column[c]; }
constexpr char error_988_unexpected_end_of_format_at_column(int32_t c) { return column[c]; }
constexpr char error_989_invalid_character_at_column(int32_t c) { return column[c]; }
constexpr char error_990_I_with_m_greater_than_w_at_column(int32_t c) { return column[c]; }
constexpr char error_991_number_too_large_at_column(int32_t c) { return column[c]; }
constexpr char error_996_O_with_m_greater_than_w_at_column(int32_t c) { return column[c]; }
constexpr char error_997_B_with_m_greater_than_w_at_column(int32_t c) { return column[c]; }
constexpr char error_998_Z_with_m_greater_than_w_at_column(int32_t c) { return column[c]; }
constexpr char error_in_format_at_column(int32_t c) { return column[c]; }
// clang-format on

constexpr char report(int32_t error, int32_t column) {
  switch (error) {
    case 0: return 0;
    case FERR_FORMAT: return error_970_program_too_large_at_column(column);
    case FERR_EN_D_EXCEEDS_W: return error_971_EN_or_ES_with_d_greater_than_w_at_column(column);
    case FERR_EN_ZERO_EXPONENT: return error_972_EN_or_ES_with_exponent_width_0_at_column(column);
    case FERR_NUMBER_REQUIRED: return error_980_number_required_at_column(column);
    case FERR_NO_OPENING: return error_981_no_opening_parenthesis_at_column(column);
    case FERR_ZERO_OR_SIGN: return error_982_zero_or_sign_not_allowed_at_column(column);
    case FERR_UNEXPECTED_NUMBER: return error_983_unexpected_number_at_column(column);
    case FERR_NUMBER_MISSING: return error_984_H_or_P_without_number_at_column(column);
    case FERR_TOO_DEEP: return error_986_groups_nested_too_deep_at_column(column);
    case FERR_NO_POINT: return error_987_missing_point_and_d_at_column(column);
    case FERR_UNEXPECTED_END: return error_988_unexpected_end_of_format_at_column(column);
    case FERR_INVALID_CHARACTER: return error_989_invalid_character_at_column(column);
    case FERR_I_M_EXCEEDS_W: return error_990_I_with_m_greater_than_w_at_column(column);
    case FERR_NUMBER_TOO_LARGE: return error_991_number_too_large_at_column(column);
    case FERR_O_M_EXCEEDS_W: return error_996_O_with_m_greater_than_w_at_column(column);
    case FERR_B_M_EXCEEDS_W: return error_997_B_with_m_greater_than_w_at_column(column);
    case FERR_Z_M_EXCEEDS_W: return error_998_Z_with_m_greater_than_w_at_column(column);
    default: return error_in_format_at_column(column);
  }
}
}  // namespace format_errors

// The format of a formatted statement. From a literal, the constructor compiles it while
// the program compiles and rejects a bad one; from any other text (rtlib::format(text)
// with a std::string_view, a std::string or a pointer), the begin call compiles it and a
// bad one fails when the statement runs, as with the C entries.
class format {
 public:
  template <std::size_t N>
  consteval format(const char (&text)[N])  // NOLINT: a literal is a format
      : text_(text), length_(static_cast<int32_t>(N - 1)) {
    static_assert(N >= 1, "a format literal ends with its NUL");
    constexpr int32_t length = static_cast<int32_t>(N - 1);
    std::array<uint8_t, static_cast<std::size_t>(format_compiler::fixed_block_size(length))>
        block{};
    const format_compiler::FixedResult r =
        format_compiler::compile_fixed(text, length, block.data());
    if (r.error != 0) format_errors::report(r.error, r.column);
  }
  explicit format(std::string_view text)
      : text_(text.data()), length_(static_cast<int32_t>(text.size())) {}

  constexpr const char* text() const { return text_; }
  constexpr int32_t length() const { return length_; }

 private:
  const char* text_;
  int32_t length_;
};

// ---- Items ----

namespace detail {

template <typename>
inline constexpr bool always_false = false;

template <typename T>
inline constexpr bool is_complex = false;
template <typename T>
inline constexpr bool is_complex<std::complex<T>> = true;

template <typename T>
inline constexpr bool is_logical = false;
template <typename I>
inline constexpr bool is_logical<basic_logical<I>> = true;

// Text: a std::string_view, a std::string, a character array (a literal among them) or a
// span of characters, and a pointer to a NUL-terminated text on output.
template <typename T>
inline constexpr bool is_text = std::is_same_v<T, std::string_view> ||
                                std::is_same_v<T, std::string> || std::is_same_v<T, const char*> ||
                                std::is_same_v<T, char*> || std::is_same_v<T, std::span<char>> ||
                                std::is_same_v<T, std::span<const char>> ||
                                (std::is_array_v<T> &&
                                 std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char> &&
                                 std::rank_v<T> == 1);

// Arrays whose elements are items of their own, written and read in storage order.
template <typename T>
inline constexpr bool is_element_range = false;
template <typename E, std::size_t N>
inline constexpr bool is_element_range<std::span<E, N>> = true;
template <typename E, std::size_t N>
inline constexpr bool is_element_range<std::array<E, N>> = true;
template <typename E, std::size_t N>
inline constexpr bool is_element_range<E[N]> = true;

// The characters of an output text: a character array up to its terminating NUL when the
// last element is one (a literal), whole otherwise.
template <typename T>
std::string_view text_of(const T& t) {
  if constexpr (std::is_array_v<T>) {
    constexpr std::size_t n = std::extent_v<T>;
    return std::string_view(t, n > 0 && t[n - 1] == '\0' ? n - 1 : n);
  } else if constexpr (std::is_pointer_v<T>) {
    return std::string_view(t);
  } else {
    return std::string_view(t.data(), t.size());
  }
}

inline void keep_first(int32_t& first, int32_t s) {
  if (first == 0) first = s;
}

// One output item: its entry by type, _f in a formatted statement. Answers the entry's
// status (the first nonzero one of an array's elements). Called qualified: an unqualified
// name<args>(x) would find std::get by the item's namespace and never come here.
template <bool Formatted, typename T>
int32_t out_item(const T& x) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, int8_t>) {
    return Formatted ? io_out_i1_f(x) : io_out_i1(x);
  } else if constexpr (std::is_same_v<U, int16_t>) {
    return Formatted ? io_out_i2_f(x) : io_out_i2(x);
  } else if constexpr (std::is_same_v<U, int32_t>) {
    return Formatted ? io_out_i4_f(x) : io_out_i4(x);
  } else if constexpr (std::is_same_v<U, logical1>) {
    return Formatted ? io_out_l1_f(x.value) : io_out_l1(x.value);
  } else if constexpr (std::is_same_v<U, logical2>) {
    return Formatted ? io_out_l2_f(x.value) : io_out_l2(x.value);
  } else if constexpr (std::is_same_v<U, logical4>) {
    return Formatted ? io_out_l4_f(x.value) : io_out_l4(x.value);
  } else if constexpr (std::is_same_v<U, float>) {
    return Formatted ? io_out_r4_f(x) : io_out_r4(x);
  } else if constexpr (std::is_same_v<U, double>) {
    return Formatted ? io_out_r8_f(x) : io_out_r8(x);
  } else if constexpr (std::is_same_v<U, std::complex<float>>) {
    return Formatted ? io_out_c8_f(x.real(), x.imag()) : io_out_c8(x.real(), x.imag());
  } else if constexpr (std::is_same_v<U, std::complex<double>>) {
    return Formatted ? io_out_c16_f(x.real(), x.imag()) : io_out_c16(x.real(), x.imag());
  } else if constexpr (is_text<U>) {
    const std::string_view t = text_of(x);
    const auto n = static_cast<int32_t>(t.size());
    return Formatted ? io_out_char_f(t.data(), n) : io_out_char(t.data(), n);
  } else if constexpr (is_element_range<U>) {
    int32_t first = 0;
    for (const auto& e : x) keep_first(first, detail::out_item<Formatted>(e));
    return first;
  } else {
    static_assert(always_false<U>,
                  "rtlib::write: no output entry for this item type. Items are int8_t, int16_t, "
                  "int32_t, float, double, std::complex<float>, std::complex<double>, "
                  "rtlib::logical1/2/4, text (std::string_view, std::string, a literal) and "
                  "arrays of these (std::span, std::array, C arrays)");
    return 0;
  }
}

// One input item: the variable's entry by type. Answers the entry's status.
template <bool Formatted, typename T>
int32_t in_item(T& x) {
  if constexpr (std::is_const_v<T>) {
    static_assert(always_false<T>,
                  "rtlib::read: a READ item must be a variable; this one is a constant");
    return 0;
  } else if constexpr (std::is_same_v<T, int8_t>) {
    return Formatted ? io_in_i1_f(&x) : io_in_i1(&x);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return Formatted ? io_in_i2_f(&x) : io_in_i2(&x);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return Formatted ? io_in_i4_f(&x) : io_in_i4(&x);
  } else if constexpr (std::is_same_v<T, logical1>) {
    return Formatted ? io_in_l1_f(&x.value) : io_in_l1(&x.value);
  } else if constexpr (std::is_same_v<T, logical2>) {
    return Formatted ? io_in_l2_f(&x.value) : io_in_l2(&x.value);
  } else if constexpr (std::is_same_v<T, logical4>) {
    return Formatted ? io_in_l4_f(&x.value) : io_in_l4(&x.value);
  } else if constexpr (std::is_same_v<T, float>) {
    return Formatted ? io_in_r4_f(&x) : io_in_r4(&x);
  } else if constexpr (std::is_same_v<T, double>) {
    return Formatted ? io_in_r8_f(&x) : io_in_r8(&x);
  } else if constexpr (std::is_same_v<T, std::complex<float>>) {
    // A complex number is an array of its two parts.
    auto* parts = reinterpret_cast<float*>(&x);
    return Formatted ? io_in_c8_f(parts) : io_in_c8(parts);
  } else if constexpr (std::is_same_v<T, std::complex<double>>) {
    auto* parts = reinterpret_cast<double*>(&x);
    return Formatted ? io_in_c16_f(parts) : io_in_c16(parts);
  } else if constexpr (std::is_same_v<T, std::span<char>> || std::is_same_v<T, std::string> ||
                       (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>)) {
    // A text variable has a fixed length: the buffer's, or the string's present size.
    char* data = std::data(x);
    const auto n = static_cast<int32_t>(std::size(x));
    return Formatted ? io_in_char_f(data, n) : io_in_char(data, n);
  } else if constexpr (std::is_same_v<T, std::span<const char>> ||
                       std::is_same_v<T, std::string_view>) {
    static_assert(always_false<T>,
                  "rtlib::read: a READ item must be a variable; this text is read-only "
                  "(read into a char array, a std::span<char> or a std::string)");
    return 0;
  } else if constexpr (is_element_range<T>) {
    if constexpr (std::is_const_v<std::remove_reference_t<decltype(*std::begin(x))>>) {
      static_assert(always_false<T>,
                    "rtlib::read: a READ item must be a variable; these elements are constants");
      return 0;
    } else {
      int32_t first = 0;
      for (auto& e : x) keep_first(first, detail::in_item<Formatted>(e));
      return first;
    }
  } else {
    static_assert(always_false<T>,
                  "rtlib::read: no input entry for this item type. Items are int8_t, int16_t, "
                  "int32_t, float, double, std::complex<float>, std::complex<double>, "
                  "rtlib::logical1/2/4, text (a char array, std::span<char>, std::string) and "
                  "arrays of these (std::span, std::array, C arrays)");
    return 0;
  }
}

// Views name variables of their own even when the view itself is a temporary.
template <typename T>
inline constexpr bool is_view = false;
template <typename E, std::size_t N>
inline constexpr bool is_view<std::span<E, N>> = true;

// Every status returned, end of file and end of record included: -1 is also the only flags
// value that returns the error of a unit number outside -32767..32767 instead of ending
// the program.
constexpr int32_t WRITE_STATUS_FLAGS = -1;
constexpr int32_t READ_STATUS_FLAGS = -1;

template <bool Formatted, typename... Items>
int32_t write_statement(int32_t unit, const char* fmt, int32_t fmt_len, int32_t flags,
                        const Items&... items) {
  int32_t first = io_write_begin(unit, fmt, fmt_len, nullptr, 0, flags);
  (keep_first(first, detail::out_item<Formatted>(items)), ...);
  const int32_t end = io_write_end();
  return first != 0 ? first : end;
}

template <bool Formatted, typename... Items>
int32_t read_statement(int32_t unit, const char* fmt, int32_t fmt_len, int32_t flags,
                       Items&&... items) {
  static_assert(((std::is_lvalue_reference_v<Items> || is_view<std::remove_cvref_t<Items>>)&&...),
                "rtlib::read: a READ item must be a variable; this one is a temporary value");
  int32_t first = io_read_begin(unit, fmt, fmt_len, nullptr, 0, nullptr, flags);
  (keep_first(first, detail::in_item<Formatted>(items)), ...);
  const int32_t end = io_read_end();
  return first != 0 ? first : end;
}

}  // namespace detail

// ---- Statements ----

// List-directed and formatted WRITE. An error is reported and ends the program.
template <typename... Items>
void write(int32_t unit, const Items&... items) {
  detail::write_statement<false>(unit, nullptr, 0, 0, items...);
}
template <typename... Items>
void write(int32_t unit, format fmt, const Items&... items) {
  detail::write_statement<true>(unit, fmt.text(), fmt.length(), 0, items...);
}
// The same, answering the status.
template <typename... Items>
status write(iostat_t, int32_t unit, const Items&... items) {
  return status(
      detail::write_statement<false>(unit, nullptr, 0, detail::WRITE_STATUS_FLAGS, items...));
}
template <typename... Items>
status write(iostat_t, int32_t unit, format fmt, const Items&... items) {
  return status(detail::write_statement<true>(unit, fmt.text(), fmt.length(),
                                              detail::WRITE_STATUS_FLAGS, items...));
}

// List-directed and formatted READ into variables. An error or an end of file is reported
// and ends the program.
template <typename... Items>
void read(int32_t unit, Items&&... items) {
  detail::read_statement<false>(unit, nullptr, 0, 0, std::forward<Items>(items)...);
}
template <typename... Items>
void read(int32_t unit, format fmt, Items&&... items) {
  detail::read_statement<true>(unit, fmt.text(), fmt.length(), 0, std::forward<Items>(items)...);
}
// The same, answering the status: end of file, end of record or the error number.
template <typename... Items>
status read(iostat_t, int32_t unit, Items&&... items) {
  return status(detail::read_statement<false>(unit, nullptr, 0, detail::READ_STATUS_FLAGS,
                                              std::forward<Items>(items)...));
}
template <typename... Items>
status read(iostat_t, int32_t unit, format fmt, Items&&... items) {
  return status(detail::read_statement<true>(
      unit, fmt.text(), fmt.length(), detail::READ_STATUS_FLAGS, std::forward<Items>(items)...));
}

// ---- OPEN and CLOSE ----

// The specifiers of an OPEN besides the unit and the file, each absent unless given.
struct open_options {
  std::string_view status = {};
  std::string_view access = {};
  std::string_view form = {};
  const int32_t* recl = nullptr;
  std::string_view blank = {};
  std::string_view position = {};
  std::string_view action = {};
  std::string_view delim = {};
  std::string_view pad = {};
  const int32_t* buffer_size = nullptr;
  std::string_view carriage_control = {};
  const int32_t* window_focus = nullptr;
  std::string_view mode = {};
  std::string_view share = {};
  std::string_view title = {};
};

// What CLOSE does with the file: the unit's own default (a scratch file is deleted, any
// other kept), KEEP or DELETE.
enum class disposition { unit_default, keep, remove };

namespace detail {
inline int32_t open_call(int32_t unit, std::string_view file, const open_options& o,
                         int32_t flags) {
  auto len = [](std::string_view s) { return static_cast<int32_t>(s.size()); };
  return io_open(unit, file.data(), len(file), o.status.data(), len(o.status), o.access.data(),
                 len(o.access), o.form.data(), len(o.form), o.recl, o.blank.data(), len(o.blank),
                 o.position.data(), len(o.position), o.action.data(), len(o.action), o.delim.data(),
                 len(o.delim), o.pad.data(), len(o.pad), o.buffer_size, o.carriage_control.data(),
                 len(o.carriage_control), o.window_focus, o.mode.data(), len(o.mode),
                 o.share.data(), len(o.share), o.title.data(), len(o.title), flags);
}
inline int32_t close_call(int32_t unit, disposition d, int32_t flags) {
  switch (d) {
    case disposition::keep: return io_close(unit, "KEEP", 4, flags);
    case disposition::remove: return io_close(unit, "DELETE", 6, flags);
    default: return io_close(unit, nullptr, 0, flags);
  }
}
}  // namespace detail

// OPEN(unit, FILE=file, ...): a file of {} is absent (a scratch file or the unit's default
// name). An error is reported and ends the program; the iostat form answers it.
inline void open(int32_t unit, std::string_view file, const open_options& options = {}) {
  detail::open_call(unit, file, options, 0);
}
inline status open(iostat_t, int32_t unit, std::string_view file,
                   const open_options& options = {}) {
  return status(detail::open_call(unit, file, options, 1));
}

// CLOSE(unit, STATUS=...).
inline void close(int32_t unit, disposition d = disposition::unit_default) {
  detail::close_call(unit, d, 0);
}
inline status close(iostat_t, int32_t unit, disposition d = disposition::unit_default) {
  return status(detail::close_call(unit, d, 1));
}

// A unit opened for the life of the object: the constructor opens it, the destructor
// closes it with the disposition chosen at the start. The iostat constructor answers the
// OPEN's status in its argument; a unit whose OPEN failed closes nothing.
class unit {
 public:
  unit(int32_t number, std::string_view file, const open_options& options = {},
       disposition on_close = disposition::unit_default)
      : number_(number), on_close_(on_close) {
    rtlib::open(number, file, options);
    track();
  }
  unit(iostat_t, status& result, int32_t number, std::string_view file,
       const open_options& options = {}, disposition on_close = disposition::unit_default)
      : number_(number), on_close_(on_close) {
    result = rtlib::open(iostat, number, file, options);
    if (result.ok()) track();
  }
  unit(const unit&) = delete;
  unit& operator=(const unit&) = delete;
  ~unit() {
    if (open_) detail::close_call(untrack(), on_close_, 0);
  }

  int32_t number() const { return number_; }
  operator int32_t() const { return number_; }  // NOLINT: a unit is its number

  // Closes now, answering the CLOSE's status; the destructor then closes nothing.
  status close() {
    if (!open_) return status();
    return status(detail::close_call(untrack(), on_close_, 1));
  }

 private:
  // The units still open, so that a program that ends before destroying one (a unit of
  // static storage or one never deleted) closes it with its own disposition: the
  // library's exit routine runs later and would close it with the default, keeping a file
  // meant to be deleted. The handler is registered at the first unit, after start-up
  // registered the exit routine, and so runs before it.
  static inline unit* open_units_ = nullptr;
  static inline bool exit_handler_registered_ = false;

  static void close_open_units_at_exit() {
    while (open_units_ != nullptr) {
      unit* u = open_units_;
      detail::close_call(u->untrack(), u->on_close_, 0);
    }
  }
  void track() {
    open_ = true;
    next_ = open_units_;
    open_units_ = this;
    if (!exit_handler_registered_)
      exit_handler_registered_ = std::atexit(&close_open_units_at_exit) == 0;
  }
  // Marks the unit closed and answers its number, for the CLOSE.
  int32_t untrack() {
    open_ = false;
    for (unit** p = &open_units_; *p != nullptr; p = &(*p)->next_) {
      if (*p == this) {
        *p = next_;
        break;
      }
    }
    return number_;
  }

  int32_t number_;
  disposition on_close_;
  bool open_ = false;
  unit* next_ = nullptr;
};

// ---- Reductions ----

// A view of a 4-byte integer array of rank 1 to 7, in the array layout of the reductions:
// extents and strides (in elements) per dimension, the first dimension varying fastest
// unless strides say otherwise. It does not own the elements.
template <std::size_t Rank>
class int32_view {
  static_assert(Rank >= 1 && Rank <= 7, "rtlib::int32_view: the rank is 1 to 7");

 public:
  // A contiguous array stored column by column (the first subscript varies fastest).
  int32_view(const int32_t* first, std::array<int32_t, Rank> extents)
      : first_(first), extents_(extents) {
    int32_t stride = 1;
    for (std::size_t d = 0; d < Rank; ++d) {
      strides_[d] = stride;
      stride *= extents_[d];
    }
  }
  // Any layout: strides in elements, negative ones allowed.
  int32_view(const int32_t* first, std::array<int32_t, Rank> extents,
             std::array<int32_t, Rank> strides)
      : first_(first), extents_(extents), strides_(strides) {}

  // The descriptor the reductions take: lower bounds 1, first at subscripts (1, ..., 1).
  ArrayDescriptor descriptor() const {
    ArrayDescriptor d{};
    d.base = const_cast<int32_t*>(first_);
    d.kind = 40;
    d.rank = static_cast<int32_t>(Rank);
    int32_t offset = 0;
    for (std::size_t k = 0; k < Rank; ++k) {
      const int32_t stride = strides_[k] * static_cast<int32_t>(sizeof(int32_t));
      d.dims[k] = {extents_[k], stride, 1};
      offset -= stride;
    }
    d.offset = offset;
    return d;
  }

 private:
  const int32_t* first_;
  std::array<int32_t, Rank> extents_;
  std::array<int32_t, Rank> strides_{};
};

template <typename T, std::size_t N>
int32_view(const T*, std::array<int32_t, N>) -> int32_view<N>;

// The result of a reduction: rank - 1 dimensions, contiguous, column by column. It owns
// the storage the library allocated for it and releases it.
class int32_array {
 public:
  explicit int32_array(const ArrayDescriptor& d)
      : data_(static_cast<int32_t*>(d.base)), rank_(d.rank) {
    for (int32_t k = 0; k < rank_; ++k) {
      extents_[static_cast<std::size_t>(k)] = d.dims[k].extent;
      size_ *= d.dims[k].extent;
    }
  }
  int32_t rank() const { return rank_; }
  int32_t extent(int32_t dim) const { return extents_[static_cast<std::size_t>(dim - 1)]; }
  std::size_t size() const { return static_cast<std::size_t>(size_); }
  const int32_t* data() const { return data_.get(); }
  const int32_t* begin() const { return data(); }
  const int32_t* end() const { return data() + size_; }
  int32_t operator[](std::size_t i) const { return data_.get()[i]; }
  std::span<const int32_t> span() const { return {data(), size()}; }
  operator std::span<const int32_t>() const { return span(); }  // NOLINT: an item

 private:
  struct release {
    void operator()(int32_t* p) const { std::free(p); }
  };
  std::unique_ptr<int32_t, release> data_;
  int32_t rank_ = 0;
  std::array<int32_t, 7> extents_{};
  int32_t size_ = 1;
};

namespace detail {
// A reduction's result is an item of a WRITE like any array.
template <>
inline constexpr bool is_element_range<int32_array> = true;

template <std::size_t Rank>
int32_array reduce(decltype(&sum_along_dim) along_dim, const int32_view<Rank>& source,
                   int32_t dim) {
  const ArrayDescriptor s = source.descriptor();
  ArrayDescriptor r{};
  along_dim(&r, static_cast<int32_t>(Rank), &s, dim);
  return int32_array(r);
}
}  // namespace detail

// SUM(source, DIM=dim) and PRODUCT(source, DIM=dim), wrapping modulo 2**32. A dim outside
// 1..rank is reported and ends the program.
template <std::size_t Rank>
int32_array sum(const int32_view<Rank>& source, int32_t dim) {
  return detail::reduce(&sum_along_dim, source, dim);
}
template <std::size_t Rank>
int32_array product(const int32_view<Rank>& source, int32_t dim) {
  return detail::reduce(&product_along_dim, source, dim);
}

}  // namespace rtlib
