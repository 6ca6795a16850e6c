// The record layer: moves bytes between a unit's record buffer and its file or the
// console. Engines take input characters with next_char and finish a record with
// end_input_record; they put output characters with put (the statement's emitter) and
// end a record with end_output_record. Console records are written at once, with the
// line end left pending; file records go through the unit's buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rtlib/io/executor.h"
#include "rtlib/io/unit_table.h"

namespace rtlib {

using Emitter = void (*)(int32_t count, const char* text);

// The put operations (current unit): pending_blanks blanks, then count bytes of text.
// put_chars is the plain one; put_chars_tabbed is installed by a formatted WRITE after
// its first move to the left.
void put_chars(int32_t count, const char* text);
void put_chars_tabbed(int32_t count, const char* text);
// A WRITE that failed after a move to the left into bytes already written out may leave
// the unit's position before its buffer; the unit then goes on at the furthest column its
// record reached, so that the next put lands inside the buffer.
void settle_failed_output(Unit& u);

// Statement-level state of the record layer.
struct RecordState {
  int32_t pending_blanks = 0;
  int32_t record_column = 0;
  int32_t write_start = 0;
  int32_t positioned = 0;
  int32_t column_offset = 0;
  int32_t direct_left = 0;
  Emitter emitter = put_chars;  // the statement's put operation
  // claim_output serves fields in place; off only where tests compare the records with
  // those that put gives.
  bool quick_output = true;
  // Console unit whose buffer holds the lines that came before a Ctrl-Z line in the same
  // read: its next refill is the end of file, after which record[held_rest..held_last]
  // (the bytes after the Ctrl-Z line) are read. Lives across statements.
  const Unit* held_end_of_file = nullptr;
  int32_t held_rest = 0;
  int32_t held_last = -1;
  // Unit whose buffer ends with an LF added after a final line without line end (the LF
  // stands for no byte of the file).
  const Unit* line_end_added = nullptr;
  // Unit whose last chunk read filled the buffer and ended inside a line: when the next
  // refill finds the end of the file, that line still gets its line end. Lives across
  // statements.
  const Unit* line_open = nullptr;
  // Console unit whose last chunk filled the buffer and ended in Ctrl-Z, or Ctrl-Z and CR:
  // those carry_count bytes start its next chunk, so that a Ctrl-Z line is seen whole
  // wherever the reads split it. Lives across statements.
  const Unit* carry_unit = nullptr;
  uint8_t carry[2] = {};
  int32_t carry_count = 0;
  // Input columns: record[i] of column_unit stands for column input_base + i of its
  // current record, counted from where the statement's part of the record began. Each
  // refill moves the base by the bytes the buffer held, so columns stay right wherever
  // the record lies in the file.
  const Unit* column_unit = nullptr;
  int64_t input_base = 0;
  void reset();
  // Drops every reference to unit; free_unit calls it before the unit's memory goes.
  void forget(const Unit* unit);
};

extern RecordState record_state;

// Input side (current unit). Bytes are answered as 0..255; CR and LF end a record.
int fill_record();
// For a file unit whose buffer ends inside a line: moves record[from..last] (from at
// most pos) to the front of the buffer and reads the next chunk after them, so that a
// value near the end of the buffer can be read whole; pos moves with its byte. False,
// having done nothing, for any other unit or buffer.
bool refill_keeping(int32_t from);
inline int next_char() {
  Unit* u = exec_state.unit;
  if (u->pos > u->last) return fill_record();
  return u->record[u->pos++];
}
inline void step_back() { --exec_state.unit->pos; }
// The current input record (the statement's part of it) starts at pos: its columns count
// from there. The formatted READ and every input record end call it.
void start_input_columns();
// The column of the next input byte of the current record.
inline int64_t input_column() { return record_state.input_base + exec_state.unit->pos; }
// Moves the input position to column c of the current record; c is a column the record
// has already reached (the formatted READ moves left, or back after Q looked ahead). A
// column before the buffer's start is read again from the file; where the input cannot be
// positioned (a pipe), that raises error 72.
void move_input_to_column(int64_t c);
// Output side (current unit).
// Puts through the statement's current put operation.
inline void put(int32_t count, const char* text) { record_state.emitter(count, text); }
// The checks of the plain put. The last index output may use: `last`, but never past the
// buffer.
inline int32_t usable_last(const Unit& u) { return std::min(u.last, u.record_capacity - 1); }
// The record length of a sequential file without RECL=.
inline constexpr int32_t SEQUENTIAL_RECORD_LIMIT = 1024;
inline bool sequential_file(const Unit& u) {
  return u.kind == KIND_FORMATTED_SEQUENTIAL || u.kind == KIND_BINARY_SEQUENTIAL ||
         u.kind == KIND_UNFORMATTED_SEQUENTIAL;
}
// Sequential file records: whether f more bytes at pos keep within the record length.
inline bool record_length_allows(const Unit& u, int32_t f) {
  if (u.recl == 0) return u.pos + f <= SEQUENTIAL_RECORD_LIMIT;
  if (u.xflags & X_NONADVANCE) return f - record_state.write_start + u.pos <= u.recl;
  return u.pos + f <= u.record_capacity;
}
// In-place output: fields that their engine writes straight into the record, as put_chars
// would put them. A window opens on the current unit's record where the statement puts
// through put_chars (and quick output is on) and spans the bytes that put_chars puts at
// once there: the room in the buffer, within the record length. Each claim takes the
// pending blanks, which it writes, and count more bytes (count > 0), which the caller
// then writes, every one of them; it answers where those go and moves the record past
// both, so that the record is what put(count, text) would have made it. A claim that
// does not fit answers null and changes nothing: the caller puts through put. A window
// serves while nothing but its claims puts into the record.
class OutputWindow {
 public:
  OutputWindow() : unit_(*exec_state.unit) {
    const RecordState& rs = record_state;
    if (!rs.quick_output || rs.emitter != put_chars) {
      end_ = INT64_MIN;  // no claim fits
      return;
    }
    end_ = int64_t{usable_last(unit_)} + 1;
    if (sequential_file(unit_)) {
      // record_length_allows(u, f) is u.pos + f <= this end.
      int64_t length_end = unit_.record_capacity;
      if (unit_.recl == 0) {
        length_end = SEQUENTIAL_RECORD_LIMIT;
      } else if (unit_.xflags & X_NONADVANCE) {
        length_end = int64_t{unit_.recl} + rs.write_start;
      }
      end_ = std::min(end_, length_end);
    }
  }

  // Formatted output: a claim that would take the record past column limit (counted as
  // record_column counts) does not fit either.
  void limit_columns(int64_t limit) {
    end_ = std::min(end_, unit_.pos + limit - record_state.record_column);
  }

  char* claim(int32_t count) {
    RecordState& rs = record_state;
    const int32_t blanks = std::max(rs.pending_blanks, 0);
    const int32_t total = blanks + count;
    if (unit_.pos + int64_t{total} > end_) return nullptr;
    uint8_t* const to = unit_.record + unit_.pos;
    if (blanks == 1) {
      *to = ' ';
    } else if (blanks > 1) {
      std::memset(to, ' ', static_cast<size_t>(blanks));
    }
    rs.pending_blanks = 0;
    rs.record_column += total;
    unit_.pos += total;
    unit_.flags |= UNIT_DIRTY;
    return reinterpret_cast<char*>(to + blanks);
  }

 private:
  Unit& unit_;
  int64_t end_;  // the record index put_chars may reach at once
};

// One in-place put (see OutputWindow).
inline char* claim_output(int32_t count) { return OutputWindow().claim(count); }

// Writes count bytes (the start of the record) to the unit's handle, with console
// carriage control for a terminal; pos becomes 0.
void write_record(int32_t count, const uint8_t* bytes);
// Writes the line end that carriage-control character c selects (to handle 1 while the
// unit's handle is 0). A refused write or a full disk raises 67 or 68.
void write_line_end(Unit* unit, char c);
// Ends the last output record of a console unit (CLOSE and the exit routine): its pending
// line end is written once, through write_line_end.
void end_console_line(Unit* unit);

// The handle console records are written to.
inline constexpr int32_t CONSOLE_OUTPUT_HANDLE = 1;
// Standard output that is not a terminal gathers the console's records in a block of the
// handle layer (GatheredBlock in handles.h). A failure to write console output is the
// console's: only a WRITE that asked for its status (and so wrote its records at once)
// gets it back; any other is reported as a WRITE on CON (68 disk full, 67 refused, 69 any
// other failure), whatever statement finds it, and ends the program. The exit routine's
// own line end is reported as its CLOSE.
// check_console_output reports a failed write-out of the gathered block under kind. The
// record layer checks after each console write and before each console read, the
// executor and the file connection before each statement on another unit; the exit
// routine settles what is left.
void check_console_output(StatementKind kind);
// Writes out the gathered console output if it is ordered, then check_console_output
// (kind Write).
void settle_console_output();
// The error a lost write with this errno raises: 68 disk full, 67 refused, 69 any other
// failure; 0 for none and for a reader that has gone (EPIPE), which is ignored.
int32_t write_error_code(int32_t os_error);
// Standard input that can be positioned (a file) is left just after the bytes the
// program took: what the console unit read ahead and did not use is given back, so that
// a process reading the same input after this one goes on where this one stopped.
void give_back_console_input();
// A formatted sequential file turns to writing: the file is cut after the current position.
void begin_writing();
// A formatted sequential file leaves writing: buffered output is written.
void end_writing();
// Positions a direct-access unit at record n (NO_UNIT_NUMBER: no record number given).
void position_direct(int32_t n);

// The record-end routines of a unit kind; the executor chooses one per statement.
RecordEnd input_record_end(int32_t kind);
RecordEnd output_record_end(int32_t kind);
// Run the routine the executor chose for the statement.
inline void end_input_record() { exec_state.record_end(); }
inline void end_output_record() { exec_state.record_end(); }

}  // namespace rtlib
