// List-directed output: see list_output.h. Called by the executor as the engine of a
// WRITE without a format; values are edited into the edit buffer and put into the record
// through the record layer.
#include "rtlib/edit/list_output.h"

#include <algorithm>
#include <cstring>

#include "rtlib/edit/edit_buffer.h"
#include "rtlib/edit/output_editing.h"
#include "rtlib/edit/quick_fields.h"
#include "rtlib/io/control_list.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"

namespace rtlib {

ListOutputState list_output_state;

namespace {

ListOutputState& lo = list_output_state;

// The constant descriptors: {repeat, w, d, e, k, plus, code, sub}.
constexpr EditDescriptor INTEGER_DESC{0, 11, 1, 0, 0, 0, DESC_I, SUB_NONE};
constexpr EditDescriptor SINGLE_DESC{0, 15, 6, 2, 0, 0, DESC_LIST, SUB_NONE};
constexpr EditDescriptor DOUBLE_DESC{0, 24, 15, 3, 0, 0, DESC_LIST, SUB_NONE};

bool single_precision(int32_t type) {
  return type == static_cast<int32_t>(IoType::Real4) ||
         type == static_cast<int32_t>(IoType::Complex8);
}

int32_t integer_value(const CurrentItem& item) {
  switch (item.type) {
    case static_cast<int32_t>(IoType::Int1): return static_cast<int8_t>(item.addr[0]);
    case static_cast<int32_t>(IoType::Int2): return load<int16_t>(item.addr);
    default: return load<int32_t>(item.addr);
  }
}

// Ends the record and starts the next one with nothing yet in it.
void new_record() {
  end_output_record();
  lo.line_room = LIST_RECORD_WIDTH;
}

// A number never splits: when it does not fit in the room left, it moves whole, with the
// blanks pending in front of it, to a new record.
void new_record_for_number() {
  const int32_t blanks = record_state.pending_blanks;
  record_state.pending_blanks = 0;
  new_record();
  record_state.pending_blanks = blanks;
}

// A character value as it goes out: what it is in delimiter mode (a separator blank when
// one is due, the delimiter, the value with every delimiter in it doubled, the delimiter),
// otherwise the value itself. It is handed to put in runs taken from the value where it
// stands, so that nothing is copied or allocated per value.
class CharacterText {
 public:
  CharacterText(const char* value, int32_t length, char delimiter, bool separator)
      : value_(value), end_(value + std::max(length, 0)), delimiter_(delimiter) {
    length = std::max(length, 0);
    if (delimiter == 0) {
      length_ = length;
      return;
    }
    head_[0] = ' ';
    head_[1] = delimiter;
    head_[2] = delimiter;
    head_at_ = separator ? 0 : 1;
    length_ = length + (separator ? 3 : 2);
    for (const char* p = value_; (p = find_delimiter(p)) != end_; ++p) ++length_;
  }

  // Counted in 64 bits: a long value full of delimiters may double past 2^31.
  int64_t length() const { return length_; }

  // Puts the next count characters (put itself writes the pending blanks first, even
  // when count is 0).
  void put_next(int32_t count) {
    if (count == 0) put(0, value_);
    while (count > 0) {
      const char* run = value_;
      int32_t n = 0;
      if (head_at_ < 2) {  // the separator blank and the opening delimiter
        run = head_ + head_at_;
        n = std::min(count, 2 - head_at_);
        head_at_ += n;
      } else if (value_ < end_) {
        // The value up to and with its next delimiter. The rest starts at that delimiter,
        // so that the next run puts it once more: doubled.
        const char* stop = end_ - value_ > count ? value_ + count : end_;
        const char* from = again_ ? value_ + 1 : value_;
        const char* d = (delimiter_ == 0 || from >= stop) ? stop : find_delimiter(from, stop);
        again_ = d != stop;
        n = static_cast<int32_t>((again_ ? d + 1 : stop) - value_);
        value_ = again_ ? d : stop;
      } else {  // the closing delimiter
        run = head_ + 2;
        n = 1;
      }
      put(n, run);
      count -= n;
    }
  }

 private:
  const char* find_delimiter(const char* from, const char* stop) const {
    const void* d = std::memchr(from, delimiter_, static_cast<size_t>(stop - from));
    return d != nullptr ? static_cast<const char*>(d) : stop;
  }
  const char* find_delimiter(const char* from) const { return find_delimiter(from, end_); }

  const char* value_;  // the rest of the value still to go out
  const char* end_;
  char delimiter_;
  char head_[3] = {};  // blank, delimiter, delimiter (the last one closes the value)
  int32_t head_at_ = 2;
  bool again_ = false;  // value_ is a delimiter put once, to be put again
  int64_t length_ = 0;
};

// A text that does not fit is split: what the room holds ends this record and the rest
// continues in the next ones, each beginning with its blank.
void put_text(CharacterText& text) {
  int64_t length = text.length();
  while (lo.line_room <= length) {
    const int32_t part = lo.line_room > 0 ? lo.line_room : 0;
    text.put_next(part);
    length -= part;
    new_record();
    record_state.pending_blanks = 1;
  }
  text.put_next(static_cast<int32_t>(length));  // less than the room left
  lo.line_room -= static_cast<int32_t>(length);
}

// A number whose field is written in place (OutputWindow): the separator blank when one is
// due, then the field right-justified in its w columns, as the general way below lays it
// out when the number stays in this record. Answers false, having changed nothing, when
// the number moves to a new record or the window has no room for it.
template <typename WriteField>
[[gnu::always_inline]] inline bool put_number_in_place(OutputWindow& window, int32_t w,
                                                       WriteField write_field) {
  const int32_t width = w + (lo.separator_due ? 1 : 0);
  if (lo.line_room <= width) return false;
  char* const out = window.claim(width);
  if (out == nullptr) return false;
  write_field(out, width);  // the separator is one more blank in front of the field
  lo.separator_due = true;
  lo.line_room -= width;
  return true;
}

[[gnu::always_inline]] inline bool put_quick_single(OutputWindow& window, uint32_t bits) {
  QuickField field;
  return quick_list_single(bits, field) &&
         put_number_in_place(window, quick::LIST_SINGLE_W,
                             [&](char* out, int32_t w) { write_list_single_field(field, out, w); });
}

[[gnu::always_inline]] inline bool put_quick_integer(OutputWindow& window, int32_t value) {
  return put_number_in_place(window, quick::LIST_INTEGER_W,
                             [&](char* out, int32_t w) { write_integer_field(value, out, w); });
}

constexpr uint8_t INLINE_REAL4 = make_tag(IoType::Real4, true);
constexpr uint8_t INLINE_INT4 = make_tag(IoType::Int4, true);

// The commonest list of all: 4-byte reals and integers passed by value, one after the
// other. Each such item whose quick field serves goes in without the item decoder and the
// general layout, exactly as list_write_value would put it, a new record first when the
// number does not fit in this one; the first item that is not one of them, or whose field
// must take the general way, ends the run and is left for the item loop.
void write_quick_run() {
  const uint8_t* cursor = exec_state.cursor;
  for (bool new_window = true; new_window;) {
    new_window = false;
    OutputWindow window;
    for (;;) {
      const uint8_t tag = *cursor;
      int32_t w;
      if (tag == INLINE_REAL4) {
        w = quick::LIST_SINGLE_W;
      } else if (tag == INLINE_INT4) {
        w = quick::LIST_INTEGER_W;
      } else {
        break;
      }
      if (lo.line_room <= w + (lo.separator_due ? 1 : 0)) {
        new_record_for_number();  // whichever way the number then goes, as it would there
        new_window = true;
        break;
      }
      if (tag == INLINE_REAL4 ? !put_quick_single(window, load<uint32_t>(cursor + 1))
                              : !put_quick_integer(window, load<int32_t>(cursor + 1))) {
        break;
      }
      cursor += 1 + INLINE_SIZE[tag_type(tag)];
    }
  }
  exec_state.cursor = cursor;
}

}  // namespace

void list_write_value() {
  const CurrentItem& item = exec_state.item;
  char* const buffer = edit_buffer.text;
  int32_t length = 0;
  int32_t width = 0;
  switch (io_class(item.type)) {
    case IoClass::Integer:
      if (OutputWindow window; put_quick_integer(window, integer_value(item))) return;
      length = edit_integer(integer_value(item), INTEGER_DESC, buffer);
      width = INTEGER_DESC.w;
      break;
    case IoClass::Logical:
      buffer[0] = item.addr[0] != 0 ? 'T' : 'F';
      length = 1;
      width = 1;
      break;
    case IoClass::Real: {
      if (OutputWindow window; item.type == static_cast<int32_t>(IoType::Real4) &&
                               put_quick_single(window, load<uint32_t>(item.addr))) {
        return;
      }
      const EditDescriptor& desc = single_precision(item.type) ? SINGLE_DESC : DOUBLE_DESC;
      length = edit_real(desc, item.addr, item.type, buffer);
      width = desc.w;
      break;
    }
    case IoClass::Complex: {
      const EditDescriptor& desc = single_precision(item.type) ? SINGLE_DESC : DOUBLE_DESC;
      buffer[length++] = '(';
      length += edit_real(desc, item.addr, item.type, buffer + length);
      buffer[length++] = ',';
      length += edit_real(desc, item.addr + item.size, item.type, buffer + length);
      buffer[length++] = ')';
      width = 2 * desc.w + 3;
      break;
    }
    case IoClass::Character: {
      // Text is never preceded by a pending separator: only the record's leading blank
      // stays. A delimited value brings its own separator blank, and one is due after it.
      record_state.pending_blanks = record_state.pending_blanks == 1 ? 1 : 0;
      const char delimiter = exec_state.delimiter;
      CharacterText text(reinterpret_cast<const char*>(item.addr), item.size, delimiter,
                         delimiter != 0 && lo.separator_due);
      if (delimiter != 0) lo.separator_due = true;
      put_text(text);
      return;
    }
    default: return;
  }

  if (lo.separator_due) {
    ++width;
  } else {
    lo.separator_due = true;
  }
  record_state.pending_blanks += width - length;
  if (lo.line_room <= width) new_record_for_number();
  put(length, buffer);
  lo.line_room -= width;
}

void list_write(int32_t first) {
  if (first) {
    record_state.pending_blanks = 1;  // the blank in column 1 of every record
    lo.line_room = exec_state.slot == INTERNAL_SLOT ? exec_state.unit->recl - 1 : LIST_RECORD_WIDTH;
    lo.separator_due = false;
  }
  for (;;) {
    write_quick_run();
    switch (next_list_item()) {
      case ListMark::Pause: return;
      case ListMark::End: end_output_record(); return;
      case ListMark::Item: break;
    }
    CurrentItem& item = exec_state.item;
    const int32_t step = io_class(item.type) == IoClass::Complex ? 2 * item.size : item.size;
    for (int32_t element = 0; element < item.count; ++element) {
      list_write_value();
      const bool text = item.type == static_cast<int32_t>(IoType::Char);
      if (text && exec_state.delimiter == 0) lo.separator_due = false;
      item.addr += step;
    }
  }
}

}  // namespace rtlib
