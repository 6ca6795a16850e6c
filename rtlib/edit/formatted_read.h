// The engine of a formatted READ and its field readers: each item element is matched to
// the data edit descriptor that the format walker finds for it, its field is taken from
// the record and converted into the element.
#pragma once

#include <cstdint>

#include "rtlib/edit/plain_number.h"

namespace rtlib {

// What the formatted READ knows of the descriptor in force beyond the unit's descriptor
// block. A real descriptor of a fixed-point shape (D, E, F or G of at most 16 columns
// with a point inside, no scale factor, blanks ignored, a statement without positioning
// or size variable) lets the elements that it serves again without a walk (its repeats)
// be read by the quick reader: a field of that shape straight from the record buffer.
// Dropped at every walk and at the start of each statement.
struct FormattedReadState {
  bool quick = false;
  FixedPointShape shape = {};
  // Off only where tests compare the values and statuses with those of the general way.
  bool quick_input = true;
  void reset() { *this = FormattedReadState{}; }
};

extern FormattedReadState formatted_read_state;

// Engine index 1 of the READ executor: first = 1 when the statement starts, 0 for each
// further piece of items.
void read_formatted_items(int32_t first);
// The item entry of the same engine: reads the elements of the current item.
void read_formatted_item();

// How a numeric field's characters are prepared for their conversion.
enum class FieldKind : uint8_t {
  Integer,  // leading zeros dropped
  Real,     // a leading sign or point gets a 0 after or before it
  Logical,  // blanks are never zeros
  Radix,    // Z, B and O
};

struct NumericField {
  int32_t length = 0;              // characters collected in edit_buffer.text
  int32_t consumed = 0;            // characters taken from the record (a closing comma included)
  int32_t taken = 0;               // characters of the field itself
  bool cut_by_record_end = false;  // the record ended before w characters
};

// Reads at most w characters of a numeric field into the edit buffer: a record end ends
// it early (the position stays on the record end), a comma ends it and is consumed,
// leading blanks are dropped and later ones become zeros under BZ (not right after an
// exponent letter), Ctrl-Z is the end of file. After a move to the left the field starts
// where the move went.
NumericField read_numeric_field(int32_t w, FieldKind kind);

// Reads an A field of w characters (the element's length when w is 0) into the element:
// of a field longer than the element its last characters are kept, a shorter one is
// padded with blanks. A record end inside the field pads the element, and raises the
// end-of-record condition in a nonadvancing READ with a branch for it, or error 90 on a
// file unit without padding.
void read_char_field(uint8_t* element, int32_t length);

}  // namespace rtlib
