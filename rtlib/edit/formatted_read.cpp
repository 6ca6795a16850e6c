// The formatted READ engine and its field readers (see formatted_read.h). Called by the
// READ executor as engine index 1, once per piece of items. Characters come from the
// record layer; the collected field goes to the input conversions.
#include "rtlib/edit/formatted_read.h"

#include <algorithm>
#include <cstring>

#include "rtlib/edit/edit_buffer.h"
#include "rtlib/edit/format_walker.h"
#include "rtlib/edit/input_conversion.h"
#include "rtlib/edit/output_editing.h"
#include "rtlib/edit/plain_number.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"
#include "rtlib/services/errors.h"

namespace rtlib {

FormattedReadState formatted_read_state;

namespace {

RecordState& rs = record_state;
FormattedReadState& fr = formatted_read_state;

constexpr int CR = '\r';
constexpr int LF = '\n';
constexpr int CTRL_Z = 0x1A;

[[noreturn]] void raise(int32_t code) { raise_error(code, exec_state.kind); }

bool is_record_end(int c) { return c == CR || c == LF; }

bool internal_unit() { return exec_state.slot == INTERNAL_SLOT; }

// Past the end of an internal record nothing more can be read (the record layer answers
// blanks forever without moving).
bool internal_exhausted(const Unit& u) { return internal_unit() && u.pos > u.last; }

// Moves the input position by column_offset, the distance a tab descriptor left to the
// next transfer (also backwards, also to columns before the buffer's start).
void apply_column_offset() {
  if (rs.column_offset != 0) {
    move_input_to_column(std::max<int64_t>(input_column() + rs.column_offset, 0));
  }
  rs.column_offset = 0;
}

// In a positioned statement col_mark is the column of the next input byte.
void mark_column(Unit& u) {
  if (rs.positioned) u.col_mark = static_cast<uint32_t>(input_column());
}

// After a move to the left a field starts where the move went.
void start_positioned_field(Unit& u) {
  if (!rs.positioned) return;
  apply_column_offset();
  mark_column(u);
}

// Counts the n characters of a field taken from the record by this statement.
void count_taken(Unit& u, int32_t n) {
  if (rs.positioned) {
    u.col_mark += static_cast<uint32_t>(n);
    rs.record_column = std::max(rs.record_column, static_cast<int32_t>(u.col_mark));
  } else {
    rs.record_column += n;
  }
}

void add_to_size_variable(const Unit& u, int32_t n) {
  if ((u.xflags & X_SIZE_VAR) && u.size_addr != nullptr) *u.size_addr += n;
}

// Takes the next input byte, or answers -1 on the record end (which stays) and where
// the input answers without moving on (past an internal or a direct record).
int take_record_byte(const Unit& u) {
  if (internal_exhausted(u)) return -1;
  const int64_t before = input_column();
  const int c = next_char();
  if (is_record_end(c)) {
    step_back();
    return -1;
  }
  return input_column() == before ? -1 : c;
}

// A move to the right before a field: pending_blanks characters are skipped, up to the
// end of the record.
void skip_to_field(Unit& u) {
  if (rs.pending_blanks <= 0) return;
  apply_column_offset();
  int32_t skipped = 0;
  while (skipped < rs.pending_blanks && take_record_byte(u) >= 0) ++skipped;
  rs.record_column += skipped;
  mark_column(u);
  rs.pending_blanks = 0;
}

// The characters left in the current record (Q): counted up to the record end, then the
// input goes back to where it was.
int32_t characters_left(Unit& u) {
  start_positioned_field(u);
  if (internal_unit()) return std::max(u.last - u.pos + 1, 0);
  const int64_t from = input_column();
  int64_t n = 0;
  while (take_record_byte(u) >= 0) ++n;
  move_input_to_column(from);
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

int32_t radix_default_width(uint8_t sub, uint8_t desc, int32_t size) {
  if (desc == FMT_Z) return 2 * size;
  return (sub == SUB_B ? 8 : 3) * size;
}

// Z, B and O input.
void read_radix(const Unit& u, uint8_t* element, int32_t size, bool is_character,
                NumericField& field) {
  const int32_t w = u.fmt_w > 0 ? u.fmt_w : radix_default_width(u.fmt_sub, u.fmt_desc, size);
  field = read_numeric_field(w, FieldKind::Radix);
  EditDescriptor desc = u.descriptor();
  char* const text = edit_buffer.text;
  if (u.fmt_desc == FMT_Z) {
    edit_hex(desc, element, size, is_character, EditDirection::Input, text, field.length);
  } else if (u.fmt_sub == SUB_B) {
    edit_binary(desc, element, size, is_character, EditDirection::Input, text, field.length);
  } else {
    edit_octal(desc, element, size, is_character, EditDirection::Input, text, field.length);
  }
}

[[noreturn]] void raise_mismatch(IoClass cls) {
  switch (cls) {
    case IoClass::Integer: raise(ERR_INTEGER_NEEDS_I);
    case IoClass::Logical: raise(ERR_LOGICAL_NEEDS_L);
    case IoClass::Character: raise(ERR_CHARACTER_NEEDS_A);
    default: raise(ERR_REAL_NEEDS_REAL);
  }
}

// Whether the descriptor in force reads a real field in the plain form straight from
// the buffer: D, E, F or G without scale factor, blanks ignored, in a statement that is
// not positioned and not on an internal file.
bool plain_real_descriptor(const Unit& u) {
  static_assert(FMT_E == FMT_D + 1 && FMT_F == FMT_D + 2 && FMT_G == FMT_D + 3);
  const bool d_e_f_or_g = static_cast<uint8_t>(u.fmt_desc - FMT_D) <= FMT_G - FMT_D;
  return u.fmt_w > 0 && d_e_f_or_g && (rs.positioned | u.fmt_scale) == 0 &&
         !format_walk_state.blank_zero && !internal_unit();
}

// Takes the descriptor in force for the quick reader when it has a fixed-point shape
// (plain_real_descriptor holds already).
[[gnu::always_inline]] inline void take_quick_descriptor(const Unit& u) {
  if (!fr.quick_input || u.fmt_by_type || (u.xflags & X_SIZE_VAR) ||
      !fixed_point_serves(u.fmt_w, u.fmt_d)) {
    return;
  }
  if (fr.shape.width != u.fmt_w || fr.shape.fraction_digits != u.fmt_d) {
    fr.shape = fixed_point_shape(u.fmt_w, u.fmt_d);
  }
  fr.quick = true;
}

// The sixteen bytes that end with the last column of a field of the quick reader's shape
// at pos, when the buffer holds them all; null otherwise.
[[gnu::always_inline]] inline const uint8_t* quick_window(const Unit& u, int32_t pos) {
  const int32_t end = pos + fr.shape.width;
  return end >= WINDOW_BYTES && end - 1 <= u.last ? u.record + end - WINDOW_BYTES : nullptr;
}

// The field of the quick reader's shape that starts at pos, when the buffer holds it and
// the fifteen bytes before its last column: its value into value.
[[gnu::always_inline]] inline bool quick_field_value(const Unit& u, int32_t pos, double& value) {
  const uint8_t* const window = quick_window(u, pos);
  return window != nullptr && fixed_point_value(fr.shape, window, value);
}

// A real field that the record buffer holds whole, in the plain form (plain_real_field),
// read by a D, E, F or G descriptor without scale factor, blanks ignored: converted
// straight from the buffer, without going through the edit buffer character by
// character. Answers false, having taken nothing, for any other field.
bool read_plain_real_field(Unit& u) {
  if (!plain_real_descriptor(u)) return false;
  if (!fr.quick) take_quick_descriptor(u);
  const int32_t w = u.fmt_w;
  if (u.pos > u.last) {  // the record is not read yet
    next_char();
    step_back();
  }
  const int32_t pos = u.pos;
  const int32_t last = u.last;
  const uint8_t* const record = u.record;
  if (record == nullptr || int64_t{pos} + w - 1 > last) return false;
  double value;
  const uint8_t* const field = record + pos;
  const bool window = w <= WINDOW_BYTES && last - pos >= DIGITS_READ_AHEAD - 1;
  if (!(fr.quick && quick_field_value(u, pos, value)) &&
      !(window && plain_real_window(field, w, u.fmt_d, value)) &&
      !plain_real_field(field, w, u.fmt_d, value)) {
    return false;
  }
  u.pos = pos + w;
  rs.record_column += w;  // count_taken, not positioned
  add_to_size_variable(u, w);
  store_real_item(value);
  return true;
}

// One element (or one part of a complex element) through the descriptor that the walk
// has just found for it.
void read_walked_element(uint8_t* element) {
  Unit& u = *exec_state.unit;
  CurrentItem& item = exec_state.item;
  item.addr = element;  // the conversions store into the current element
  skip_to_field(u);
  const IoClass cls = io_class(item.type);
  // A plain real field first: only D, E, F and G fields are taken, which the descriptor
  // checks below would hand to the same reader.
  if ((cls == IoClass::Real || cls == IoClass::Complex) && read_plain_real_field(u)) {
    return;
  }
  const int32_t w = std::max(u.fmt_w, 0);
  NumericField field;
  if (is_radix_descriptor(u.fmt_desc, u.fmt_sub)) {
    read_radix(u, element, item.size, cls == IoClass::Character, field);
  } else if (u.fmt_desc == FMT_EXTENDED && u.fmt_sub == SUB_Q) {
    if (cls != IoClass::Integer) raise_mismatch(cls);
    store_integer_item(characters_left(u));
    return;
  } else if (u.fmt_desc == FMT_A) {
    read_char_field(element, item.size);
    return;
  } else {
    switch (cls) {
      case IoClass::Integer:
        if (u.fmt_desc != FMT_I) raise(ERR_INTEGER_NEEDS_I);
        field = read_numeric_field(w, FieldKind::Integer);
        store_integer_item(convert_integer_value(field.length));
        break;
      case IoClass::Logical:
        if (u.fmt_desc != FMT_L) raise(ERR_LOGICAL_NEEDS_L);
        field = read_numeric_field(w, FieldKind::Logical);
        convert_logical_value(field.length);
        break;
      case IoClass::Real:
      case IoClass::Complex:
        field = read_numeric_field(w, FieldKind::Real);
        convert_real_value(edit_buffer.text, field.length);
        break;
      default: raise_mismatch(cls);
    }
  }
  if (field.cut_by_record_end && (u.xflags & X_NONADVANCE)) raise(CODE_END_OF_RECORD);
}

// The walk to the element's descriptor. The quick reader's descriptor is dropped when the
// walk goes on in the program (no repeats left).
void walk_to_element() {
  if (exec_state.unit->fmt_repeat <= 1) fr.quick = false;
  walk_format(1);
}

// One element (or one part of a complex element) through its descriptor.
void read_element(uint8_t* element) {
  walk_to_element();
  read_walked_element(element);
}

}  // namespace

NumericField read_numeric_field(int32_t w, FieldKind kind) {
  Unit& u = *exec_state.unit;
  start_positioned_field(u);
  const bool blanks_are_zeros = format_walk_state.blank_zero && kind != FieldKind::Logical;
  // After a move to the left a blank after the exponent letter D is dropped too.
  const bool after_d_too = rs.positioned != 0;
  char* const text = edit_buffer.text;
  NumericField field;
  int32_t& n = field.length;
  auto collect = [&](int c) {
    if (n < EDIT_VALUE_MAX) text[n++] = static_cast<char>(c);
  };
  for (int32_t i = 0; i < w && !internal_exhausted(u); ++i) {
    int c = next_char();
    if (is_record_end(c)) {
      step_back();
      field.cut_by_record_end = true;
      break;
    }
    ++field.consumed;
    if (c == ',') break;
    ++field.taken;
    if (c == CTRL_Z) {
      u.flags |= UNIT_EOF;
      mark_end_of_file();
      raise(73);
    }
    if (c == ' ' || c == '\t') {
      if (n == 0 || !blanks_are_zeros) continue;
      const char before = text[n - 1];
      if (before == 'E' || before == 'e' || (after_d_too && (before == 'D' || before == 'd'))) {
        continue;
      }
      c = '0';
    }
    const bool only_sign = n == 1 && (text[0] == '+' || text[0] == '-');
    if (kind == FieldKind::Integer && c == '0' && (n == 0 || only_sign)) continue;
    if (kind == FieldKind::Real && n == 0) {
      if (c == '+' || c == '-') {
        collect(c);
        collect('0');
        continue;
      }
      if (c == '.') collect('0');
    }
    collect(c);
  }
  text[n] = '\0';
  count_taken(u, field.consumed);
  add_to_size_variable(u, field.taken);
  return field;
}

void read_char_field(uint8_t* element, int32_t length) {
  Unit& u = *exec_state.unit;
  start_positioned_field(u);
  length = std::max(length, 0);
  const int32_t width = u.fmt_w > 0 ? u.fmt_w : length;
  const int32_t skip = std::max(width - length, 0);
  // Inside the internal-file unit CR and LF are data.
  const bool record_ends = !internal_unit();
  int32_t taken = 0;
  int32_t stored = 0;
  bool cut = false;
  for (; taken < width && !internal_exhausted(u); ++taken) {
    const int c = next_char();
    if (record_ends && is_record_end(c)) {
      step_back();
      cut = true;
      break;
    }
    if (taken >= skip) element[stored++] = static_cast<uint8_t>(c);
  }
  count_taken(u, taken);
  add_to_size_variable(u, taken);
  if (stored < length) std::memset(element + stored, ' ', static_cast<size_t>(length - stored));
  if (!cut) return;
  if ((u.xflags & X_NONADVANCE) && ((u.xflags & X_EOR_BRANCH) || exec_state.end_branch)) {
    raise(CODE_RECORD_OVERFLOW);
  }
  if (u.kind != KIND_TERMINAL && !(u.xflags & X_PAD)) raise(90);
}

void read_formatted_items(int32_t first) {
  if (first) {
    fr.quick = false;
    start_format_walk();
    format_walk_state.blank_zero = (exec_state.unit->flags & UNIT_BLANK_ZERO) != 0;
    record_state.positioned = 0;
    start_input_columns();
  }
  for (;;) {
    switch (next_list_item()) {
      case ListMark::Pause: return;
      case ListMark::End:
        walk_format(0);
        finish_record();
        return;
      case ListMark::Item: break;
    }
    read_formatted_item();
  }
}

namespace {

// The elements of an array item, or the two parts of a complex one.
[[gnu::noinline]] void read_formatted_elements() {
  CurrentItem& item = exec_state.item;
  const bool complex = io_class(item.type) == IoClass::Complex;
  uint8_t* const start = item.addr;
  const int32_t step = complex ? 2 * item.size : item.size;
  for (int32_t i = 0; i < item.count; ++i) {
    uint8_t* const element = start + static_cast<int64_t>(i) * step;
    read_element(element);
    if (complex) read_element(element + item.size);
  }
  item.addr = start;
}

// The field of the quick reader's shape at the current position into a scalar 4- or
// 8-byte real (real_kind 0 or 1), as read_walked_element would read it: straight from the
// buffer, the value stored at once (at most 15 digits are within the range of a 4-byte
// real). Answers false, having taken nothing, for any other field.
[[gnu::always_inline]] inline bool read_quick_field(Unit& u, uint32_t real_kind, uint8_t* element) {
  const uint8_t* const window = quick_window(u, u.pos);
  uint64_t mantissa;
  bool negative;
  if (window == nullptr || !fixed_point_mantissa(fr.shape, window, mantissa, negative)) {
    return false;
  }
  u.pos += fr.shape.width;
  rs.record_column += fr.shape.width;
  if (real_kind == 0) {
    const float single = fixed_point_single(fr.shape, mantissa, negative);
    std::memcpy(element, &single, sizeof single);
  } else {
    const double value = fixed_point_double(fr.shape, mantissa, negative);
    std::memcpy(element, &value, sizeof value);
  }
  return true;
}

// A scalar 4- or 8-byte real (real_kind 0 or 1) that the quick reader did not take as
// a repeat of the descriptor in force. One that starts a walk is read by the quick reader
// when the walk finds a descriptor that the quick reader takes and no blanks are due
// before the field; any other goes the way of read_element.
[[gnu::noinline]] void read_scalar_real(uint32_t real_kind, uint8_t* element) {
  Unit& u = *exec_state.unit;
  if (u.fmt_repeat > 1) {
    read_element(element);
    return;
  }
  walk_to_element();
  if (rs.pending_blanks <= 0 && plain_real_descriptor(u)) {
    take_quick_descriptor(u);
    exec_state.item.addr = element;
    if (fr.quick && read_quick_field(u, real_kind, element)) return;
  }
  read_walked_element(element);
}

}  // namespace

void read_formatted_item() {
  const CurrentItem& item = exec_state.item;
  const auto real_kind = static_cast<uint32_t>(item.type - static_cast<int32_t>(IoType::Real4));
  static_assert(static_cast<int32_t>(IoType::Real8) == static_cast<int32_t>(IoType::Real4) + 1);
  if (real_kind <= 1 && item.count == 1) {
    // A repeat of the descriptor in force, as walk_format takes it again.
    Unit& u = *exec_state.unit;
    if (u.fmt_repeat > 1 && fr.quick && read_quick_field(u, real_kind, item.addr)) {
      --u.fmt_repeat;
      return;
    }
    read_scalar_real(real_kind, item.addr);
    return;
  }
  if (item.count == 1 && io_class(item.type) != IoClass::Complex) {
    read_element(item.addr);  // a scalar: one element
  } else {
    read_formatted_elements();
  }
}

}  // namespace rtlib
