// The formatted WRITE engine (see formatted_write.h). Called by the WRITE executor as
// engine index 1. Fields are edited into the edit buffer; their leading blanks go through
// pending_blanks, so a field costs one put.
#include "rtlib/edit/formatted_write.h"

#include <algorithm>
#include <cstring>

#include "rtlib/edit/edit_buffer.h"
#include "rtlib/edit/format_walker.h"
#include "rtlib/edit/output_editing.h"
#include "rtlib/edit/quick_fields.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"
#include "rtlib/services/errors.h"

namespace rtlib {

namespace {

RecordState& rs = record_state;

[[noreturn]] void raise(int32_t code) { raise_error(code, exec_state.kind); }

// Right justification: n blanks before the field (n = w - length, w within the limit).
void add_blanks(int32_t n) {
  if (n > 0) rs.pending_blanks += n;
}

// A field that cannot be shown: w asterisks. A field of width 0 puts no character, but
// still the blanks before it.
void put_asterisks(int32_t w) {
  char* const stars = edit_buffer.text;
  const int32_t piece = std::clamp(w, 0, EDIT_VALUE_MAX);
  std::memset(stars, '*', static_cast<size_t>(piece));
  put_formatted_text(stars, piece);
  for (int32_t left = w - piece; left > 0; left -= piece) put(std::min(left, piece), stars);
}

// An edited field of n characters right-justified in w columns.
void put_field(const char* text, int32_t n, int32_t w) {
  if (n == EDIT_TOO_LONG || n > w) {
    put_asterisks(w);
    return;
  }
  add_blanks(w - n);
  put_formatted_text(text, n);
}

int32_t integer_value(const uint8_t* addr, int32_t type) {
  switch (type) {
    case static_cast<int32_t>(IoType::Int1): return static_cast<int8_t>(addr[0]);
    case static_cast<int32_t>(IoType::Int2): return load<int16_t>(addr);
    default: return load<int32_t>(addr);
  }
}

// Z, B and O: the digits right-justified in w columns (w the default width when 0).
void write_radix(const Unit& u, uint8_t* element, int32_t size, bool is_character) {
  EditDescriptor desc = u.descriptor();
  char* const text = edit_buffer.text;
  int32_t length;
  switch (u.fmt_desc == FMT_Z ? uint8_t{SUB_NONE} : u.fmt_sub) {
    case SUB_B:
      length = edit_binary(desc, element, size, is_character, EditDirection::Output, text, 0);
      break;
    case SUB_O:
      length = edit_octal(desc, element, size, is_character, EditDirection::Output, text, 0);
      break;
    default:
      length = edit_hex(desc, element, size, is_character, EditDirection::Output, text, 0);
      break;
  }
  const int32_t w = std::max(desc.w, 0);
  if (length == EDIT_TOO_LONG) {
    put_asterisks(w);
    return;
  }
  const int32_t n = length > w ? w : std::max(length, desc.d);
  const int32_t shown = std::min(n, length);
  add_blanks(w - shown);
  put_formatted_text(text + (length - shown), shown);
}

// A: the element's bytes as text, the first w of them when the element is longer,
// right-justified when it is shorter.
void write_text(const uint8_t* element, int32_t length, int32_t w) {
  const int32_t n = w != 0 && length >= w ? w : length;
  add_blanks(w - length);
  put_formatted_text(reinterpret_cast<const char*>(element), n);
}

// An F field of a 4-byte real (or part of a complex of them) that the quick way serves,
// written in place (claim_output) when it fits its w columns: the bytes put_field puts.
// Answers false, having changed nothing, otherwise.
bool put_quick_fixed(const Unit& u, const uint8_t* element, int32_t w) {
  QuickField field;
  if (format_walk_state.first_output ||
      !quick_fixed_single(load<uint32_t>(element), u.fmt_d, u.fmt_scale, u.fmt_plus, field) ||
      field.length > w) {
    return false;
  }
  char* const out = claim_output(w);
  if (out == nullptr) return false;
  write_quick_field(field, out, w);
  return true;
}

// One element (or one part of a complex element) through the descriptor that the walk
// found for it. The forms that serve one class of item come first; Z, B, O and A serve
// any item.
void write_walked_element(uint8_t* element) {
  const Unit& u = *exec_state.unit;
  const CurrentItem& item = exec_state.item;
  const IoClass cls = io_class(item.type);
  const int32_t w = std::max(u.fmt_w, 0);
  // A width of 0 leaves the field as long as its item (A) or its digits (Z, B, O).
  check_record_room(w > 0 ? w : int64_t{item.size} * 8);
  char* const text = edit_buffer.text;
  switch (cls) {
    case IoClass::Real:
    case IoClass::Complex:
      if (is_real_descriptor(u.fmt_desc, u.fmt_sub)) {
        const bool single = item.type == static_cast<int32_t>(IoType::Real4) ||
                            item.type == static_cast<int32_t>(IoType::Complex8);
        if (single && u.fmt_desc == FMT_F && put_quick_fixed(u, element, w)) return;
        put_field(text, edit_real(u.descriptor(), element, item.type, text), w);
        return;
      }
      break;
    case IoClass::Integer:
      if (u.fmt_desc == FMT_I) {
        put_field(text, edit_integer(integer_value(element, item.type), u.descriptor(), text), w);
        return;
      }
      break;
    case IoClass::Logical:
      if (u.fmt_desc == FMT_L) {
        text[0] = element[0] != 0 ? 'T' : 'F';
        put_field(text, 1, w);
        return;
      }
      break;
    default: break;
  }
  if (is_radix_descriptor(u.fmt_desc, u.fmt_sub)) {
    write_radix(u, element, item.size, cls == IoClass::Character);
  } else if (u.fmt_desc == FMT_A) {
    write_text(element, item.size, w);
  } else {
    switch (cls) {
      case IoClass::Integer: raise(ERR_INTEGER_NEEDS_I);
      case IoClass::Logical: raise(ERR_LOGICAL_NEEDS_L);
      case IoClass::Character: raise(ERR_CHARACTER_NEEDS_A);
      case IoClass::Real:
      case IoClass::Complex: raise(ERR_REAL_NEEDS_REAL);
      default: break;
    }
  }
}

// One element (or one part of a complex element): the walk to its descriptor, the field.
void write_element(uint8_t* element) {
  walk_format(1);
  write_walked_element(element);
}

constexpr uint8_t INLINE_REAL4 = make_tag(IoType::Real4, true);
constexpr int32_t INLINE_REAL4_SIZE = 1 + INLINE_SIZE[static_cast<int32_t>(IoType::Real4)];

// Quick F fields in place for the element that the walk has just found its descriptor
// for (walked, or null) and then for the 4-byte reals by value after it that the
// descriptor serves again (repeats left), each taking the descriptor as walk_format would;
// it stops at the first field that the quick way does not serve or that does not fit,
// the cursor on its item. Answers whether the walked element was put.
bool put_quick_fixed_fields(Unit& u, uint8_t* walked, const uint8_t*& cursor) {
  if (u.fmt_desc != FMT_F || u.fmt_by_type != 0 || format_walk_state.first_output ||
      !quick_fixed_serves(u.fmt_d, u.fmt_scale)) {
    return false;
  }
  const int32_t w = u.fmt_w;
  const int32_t d = u.fmt_d;
  const uint8_t plus = u.fmt_plus;
  OutputWindow window;
  window.limit_columns(COLUMN_LIMIT);  // beyond it check_record_room raises the overflow
  const QuickFixedWidth width(w);
  const auto put_field_in_place = [&](const uint8_t* element) {
    QuickField field;
    if (!quick_fixed_value(load<uint32_t>(element), d, plus, field) || !width.fits(field)) {
      return false;
    }
    char* const out = window.claim(w);
    if (out == nullptr) return false;
    write_quick_field(field, out, w);
    return true;
  };
  if (walked != nullptr && !put_field_in_place(walked)) return false;
  while (u.fmt_repeat > 1 && *cursor == INLINE_REAL4 && put_field_in_place(cursor + 1)) {
    --u.fmt_repeat;  // as walk_format takes the descriptor again
    cursor += INLINE_REAL4_SIZE;
  }
  return walked != nullptr;
}

// The commonest formatted list: 4-byte reals passed by value under a repeated F
// descriptor. Such items go without the item decoder: one that starts a walk of the format
// (no repeats left, or a G resolved by type) is taken as the item loop takes it and
// walked as write_element walks it; its field, and those of the items after it that the
// descriptor serves again, go into the record in place while the quick way serves them
// and they fit, the bytes that write_element puts. A walked item whose field takes the
// general way is written as write_element writes it; any other item that the run does
// not serve ends it and is left for the item loop. With quick output off the run does
// nothing, so that the general way can be compared with it.
void write_quick_fixed_run() {
  if (!record_state.quick_output) return;
  Unit& u = *exec_state.unit;
  // walk_format walks the program for the next element (else it takes the descriptor again).
  const auto walk_due = [&u] { return u.fmt_repeat <= 1 || u.fmt_by_type != 0; };
  const uint8_t* cursor = exec_state.cursor;
  while (*cursor == INLINE_REAL4) {
    uint8_t* walked = nullptr;
    if (walk_due()) {
      // The item as next_list_item decodes it, the walk as write_element starts it.
      walked = const_cast<uint8_t*>(cursor) + 1;
      exec_state.item = CurrentItem{static_cast<int32_t>(IoType::Real4), walked,
                                    ELEMENT_SIZE[static_cast<int32_t>(IoType::Real4)], 1};
      cursor += INLINE_REAL4_SIZE;
      exec_state.cursor = cursor;
      walk_format(1);
    }
    if (!put_quick_fixed_fields(u, walked, cursor) && walked != nullptr) {
      write_walked_element(walked);
      continue;
    }
    // An element not walked here and not put: left for the item loop.
    if (walked == nullptr && !walk_due()) break;
  }
  exec_state.cursor = cursor;
}

}  // namespace

void write_formatted_items(int32_t first) {
  if (first) start_format_walk();
  for (;;) {
    write_quick_fixed_run();
    switch (next_list_item()) {
      case ListMark::Pause: return;
      case ListMark::End: {
        walk_format(0);
        finish_record();
        // After "$" on the console, and after a nonadvancing WRITE, the next output goes
        // on in the same line.
        Unit& u = *exec_state.unit;
        if ((u.kind == KIND_TERMINAL && u.fmt_desc == FMT_DOLLAR) || (u.xflags & X_NONADVANCE)) {
          u.flags |= UNIT_CONTINUED;
        }
        return;
      }
      case ListMark::Item: break;
    }
    const CurrentItem& item = exec_state.item;
    const bool complex = io_class(item.type) == IoClass::Complex;
    uint8_t* element = item.addr;
    for (int32_t i = 0; i < item.count; ++i) {
      write_element(element);
      if (complex) write_element(element + item.size);
      element += complex ? 2 * item.size : item.size;
    }
  }
}

}  // namespace rtlib
