// The record layer: moves bytes between a unit's record buffer and its file or the
// console. Engines take input characters with next_char and finish a record with
// end_input_record; they put output characters with put (the statement's emitter) and
// end a record with end_output_record. Console records are written at once, with the
// line end left pending; file records go through the unit's buffer.
#pragma once

#include <cstdint>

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
