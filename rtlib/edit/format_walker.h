// The format walker: for each item element of a formatted READ or WRITE it advances
// through the statement's FormatProgram to the next data edit descriptor, doing on its way
// what the control descriptors ask (literals, record ends, positioning, scale factor, sign
// and blank modes, groups and their repeats, reversion to a new record). At the end of the
// statement it finishes the format up to the next data descriptor, a colon or the end.
// The formatted engines (formatted_write.h, formatted_read.h) call it; it leaves the
// descriptor it found in the current unit's descriptor block (fmt_repeat .. fmt_by_type).
#pragma once

#include <cstdint>

#include "rtlib/edit/format_program.h"
#include "rtlib/edit/format_repeats.h"
#include "rtlib/io/executor.h"
#include "rtlib/io/records.h"

namespace rtlib {

// The matching errors of the item loops: an item met a descriptor that cannot serve it.
enum MatchingError : int32_t {
  ERR_CHARACTER_NEEDS_A = 16,
  ERR_REAL_NEEDS_REAL = 17,
  ERR_INTEGER_NEEDS_I = 18,
  ERR_LOGICAL_NEEDS_L = 19,
};

// The furthest column a formatted statement reaches in a record; a move or a field beyond
// it is a record overflow. Every sum of columns, blanks and a field width stays within 32
// bits.
inline constexpr int32_t COLUMN_LIMIT = INT32_MAX / 2;

// Raises the record overflow when a field or literal of width columns would pass
// COLUMN_LIMIT after the record's columns and the pending blanks.
void check_record_room(int64_t width);

struct FormatGroup {
  const uint8_t* position;  // just after the group's opening instruction
  int32_t count;            // walks of the group still to come
  GroupRepeats repeats = {};
};

// The walk of the statement under way; it carries from one item to the next and over the
// pieces of a READ.
struct FormatWalkState {
  const FormatProgram* program = nullptr;
  const uint8_t* position = nullptr;  // the next instruction
  FormatGroup group_stack[FORMAT_MAX_DEPTH] = {};
  int32_t group_depth = -1;     // -1: no group open
  bool stop_flag = false;       // a "$" or backslash met while finishing the statement
  bool blank_zero = false;      // formatted READ: blanks inside numeric fields are zeros
  bool first_output = false;    // formatted WRITE: column-one carriage control still due
  bool reverted = false;        // reverted, and no data edit descriptor found since
  uint32_t served = 0;          // items served, literals put and records ended (WalkMark)
  bool repeat_skipping = true;  // off only where tests compare walks without it
  bool quick_steps = true;      // off only where tests compare walks without them
  // The run-time values that "^" in a format stands for; entry k serves the k-th "^".
  // Kept across statements (whoever supplies them sets them before the statement).
  const int32_t* values = nullptr;
  int32_t value_count = 0;
  void reset() { *this = FormatWalkState{}; }
};

extern FormatWalkState format_walk_state;

// Starts the walk of the current statement's program: position at its start, no group
// open, scale factor, repeat and sign mode cleared.
void start_format_walk();

// T, TL, TR and X (kind FMT_T, FMT_TL or FMT_TR) by n columns.
void position(Unit& u, uint8_t kind, int32_t n);

// Advances to the next data edit descriptor. item_waiting is 1 when an item element
// waits for one, 0 when the statement has no more items. Leaves in the unit's descriptor
// block the descriptor found, or fmt_desc 30 when the format offers none to a waiting
// item, or 25 when the finished format ended on "$" or backslash. Errors of the format
// (compile errors, a literal in a READ, reversion in an internal READ) are raised here.
// A descriptor with repeats left serves again without a look at the program.
void walk_format_instructions(int32_t item_waiting);
void resolve_descriptor_by_type(Unit& unit);
inline void walk_format(int32_t item_waiting) {
  Unit& u = *exec_state.unit;
  if (--u.fmt_repeat > 0) {
    if (u.fmt_by_type && item_waiting) resolve_descriptor_by_type(u);
    return;
  }
  walk_format_instructions(item_waiting);
}

// The put operation of formatted output: the first literal or field of a WRITE to a file
// unit with column-one carriage control gives up its first character as the control
// character ("0" a blank line before the record, "1" a new page, "+" overprinting).
void put_first_formatted_text(const char* text, int32_t count);
inline void put_formatted_text(const char* text, int32_t count) {
  if (format_walk_state.first_output) {
    put_first_formatted_text(text, count);
  } else {
    put(count, text);
  }
}

}  // namespace rtlib
