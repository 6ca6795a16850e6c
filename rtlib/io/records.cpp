// The record layer: refills a unit's record buffer from its handle, puts output bytes into
// it, and ends input and output records by unit kind. The engines call it through
// next_char, step_back, put and the record-end routine that the executor chose; the
// executor and the file connection call begin_writing, end_writing, position_direct and
// write_line_end. Console records are written as they end, with their line end left
// pending until the next record shows which one is wanted; file records collect in the
// buffer, which is written when it is full or when the unit leaves output mode.
#include "rtlib/io/records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rtlib/edit/format_program.h"
#include "rtlib/io/handles.h"
#include "rtlib/services/errors.h"

namespace rtlib {

RecordState record_state;

void RecordState::reset() { *this = RecordState{}; }

void RecordState::forget(const Unit* unit) {
  if (held_end_of_file == unit) held_end_of_file = nullptr;
  if (line_end_added == unit) line_end_added = nullptr;
  if (line_open == unit) line_open = nullptr;
  if (carry_unit == unit) {
    carry_unit = nullptr;
    carry_count = 0;
  }
  if (column_unit == unit) column_unit = nullptr;
}

namespace {

constexpr uint8_t LF = 0x0A;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t CTRL_Z = 0x1A;
constexpr int32_t BLANK_PIECE = 16;
constexpr char BLANKS[BLANK_PIECE + 1] = "                ";
// The most of an overlong typed line that is drained: the longest line a terminal holds
// in canonical mode, with its line end.
constexpr int32_t DRAIN_LIMIT = 4096;

RecordState& rs = record_state;

Unit& current() { return *exec_state.unit; }

[[noreturn]] void raise(int32_t code) { raise_error(code, exec_state.kind); }

[[noreturn]] void raise_end_of_file(Unit& u) {
  u.flags |= UNIT_EOF;
  mark_end_of_file();
  raise(73);
}

// The error of the last write or size change that fell short, 0 when it is ignored.
int32_t last_write_error() {
  if (handle_errors.last_errno == HERR_DISK_FULL) return 68;
  if (handle_errors.last_errno == HERR_ACCESS) return 67;
  return write_error_code(handle_errors.write_error);
}

// After a write or size change fell short: a full disk raises 68, a refusal 67, any other
// lost write 69 with the system's reason (under kind); a reader that has gone is ignored.
void check_write_failure(StatementKind kind) {
  const int32_t code = last_write_error();
  if (code != 0) raise_error(code, kind, std::strerror(handle_errors.write_error));
}
void check_write_failure() { check_write_failure(exec_state.kind); }

void write_checked(int32_t handle, const void* bytes, int32_t count) {
  if (raw_write(handle, bytes, count) < count) check_write_failure();
}

// A console whose write was refused or found the disk full has no line end pending any
// more: nothing is written to it again at CLOSE or at exit, so its failure is reported
// once.
void console_write_failed(Unit& u) {
  if (u.kind == KIND_TERMINAL && last_write_error() != 0) u.flags &= ~UNIT_OUTPUT_MODE;
}

// A console output failure is the console's, whatever statement is running: reported as
// a WRITE on CON (kind Write) or as the exit routine's CLOSE (kind Close), never handed
// back as a status, and the program ends (the exit routine goes on with its next step).
[[noreturn]] void report_console_failure(int32_t code, int32_t os_error, StatementKind kind) {
  Unit* console = console_output_unit();
  console->flags &= ~UNIT_OUTPUT_MODE;  // its line end is not due any more
  exec_state.unit = console;
  exec_state.err_branch = false;
  exec_state.end_branch = false;
  raise_error(code, kind, std::strerror(os_error));
}

// Writes bytes of unit u to handle. A WRITE that catches its own errors writes its records
// at once, even where the console gathers its bytes, so that a failure reaches its status;
// any other failure on the console is the console's (report_console_failure).
void write_unit_bytes(Unit& u, int32_t handle, const void* bytes, int32_t count) {
  const bool console = handle == CONSOLE_OUTPUT_HANDLE;
  const bool status_asked = exec_state.err_branch && exec_state.writing;
  int32_t written;
  if (console && status_asked && file_has_block(handle)) {
    file_flush(handle);
    check_console_output(StatementKind::Write);
    written = raw_write_now(handle, bytes, count);
  } else {
    written = raw_write(handle, bytes, count);
    if (console) check_console_output(StatementKind::Write);
  }
  if (written >= count) return;
  console_write_failed(u);
  const int32_t code = last_write_error();
  if (console && code != 0 && !status_asked) {
    report_console_failure(
        code, handle_errors.write_error,
        error_state.exit_in_progress ? StatementKind::Close : StatementKind::Write);
  }
  check_write_failure();
}

// Writes a line end of the console unit u: to standard output when u reads standard input.
void write_line_end_text(Unit& u, const char* text, int32_t length) {
  write_unit_bytes(u, u.handle == 0 ? 1 : u.handle, text, length);
}

// A file unit's block holds the buffers that WRITEs handed over: it is written out before
// the unit reads, seeks or closes, and a failure is that of the statement under way, as
// when the buffers are written as they fill (a CLOSE, the exit routine's too, says CLOSE).
void settle_file_block(const Unit& u) {
  if (file_flush(u.handle) != 0) check_write_failure();
}

bool advancing(const Unit& u) { return !(u.xflags & X_NONADVANCE); }

// The dollar sign ends a record without its line end only in a formatted statement; a
// list-directed statement ignores what an earlier format left in fmt_desc.
bool dollar_ended(const Unit& u) {
  return exec_state.format != nullptr && u.fmt_desc == FMT_DOLLAR;
}

bool namelist_transfer() {
  const Engine namelist =
      exec_state.writing ? engine_table.write[ENGINE_NAMELIST] : engine_table.read[ENGINE_NAMELIST];
  return namelist != nullptr && exec_state.engine == namelist;
}

// After a move to the left the record goes on at the furthest column reached.
void tab_adjust(Unit& u) {
  const auto mark = static_cast<int32_t>(u.col_mark);
  if (rs.positioned == 1 && rs.record_column > mark) u.pos += rs.record_column - mark;
}

// ---- Input ----

// After a move to the left the input goes on at the furthest column the record reached.
void input_tab_adjust(const Unit& u) {
  if (rs.positioned == 1 && rs.column_unit == &u && rs.record_column > input_column()) {
    move_input_to_column(rs.record_column);
  }
}

// Reads the record again from column c, which lies index bytes before the buffer's start
// (index < 0): the file goes back to that byte and the next refill reads from there.
void read_again_from(Unit& u, int64_t c, int64_t index) {
  const bool held = rs.held_end_of_file == &u || rs.carry_unit == &u;
  const int64_t from_file = int64_t{u.last} + 1 - (rs.line_end_added == &u ? 1 : 0);
  // The handle stands just after the bytes of the buffer.
  const int64_t back = from_file - index;
  if (held || u.kind == KIND_INTERNAL || file_seek(u.handle, -back, SEEK_FROM_CURRENT) < 0) {
    raise(72);
  }
  u.file_offset -= back;
  if (u.kind == KIND_FORMATTED_DIRECT) rs.direct_left += static_cast<int32_t>(back);
  if (rs.line_end_added == &u) rs.line_end_added = nullptr;
  if (rs.line_open == &u) rs.line_open = nullptr;
  u.pos = 0;
  u.last = -1;
  rs.input_base = c;
}

// The next element of an internal file's character variable becomes the record.
bool next_internal_element(Unit& u) {
  if (u.recl <= 0 || u.record_capacity <= u.recl) return false;
  u.record += u.recl;
  u.record_capacity -= u.recl;
  u.pos = 0;
  u.last = u.recl - 1;
  return true;
}

// Past the end of an internal record a blank is answered and nothing changes. A
// list-directed READ would then look for its value forever, so for it the record end
// moves on to the next element (the end counting as a blank), and past the last element
// it is the end of file.
int internal_refill(Unit& u) {
  const Engine list_input = engine_table.read[ENGINE_LIST];
  if (!exec_state.writing && list_input != nullptr && exec_state.engine == list_input) {
    if (!next_internal_element(u)) {
      mark_end_of_file();
      raise(73);
    }
  }
  return ' ';
}

int32_t take_direct(Unit& u) {
  const int32_t size = std::clamp(rs.direct_left, 0, u.record_capacity);
  rs.direct_left -= size;
  return size;
}

bool has_line_end(const uint8_t* bytes, int32_t n) {
  return n > 0 && std::memchr(bytes, LF, static_cast<size_t>(n)) != nullptr;
}

// Reads the next chunk of a text unit (console or formatted sequential) into
// record[from..size), after from bytes already there; answers the bytes in the record,
// 0 at the end of the input, -1 after a failed read. A record ends at a line end or at
// the end of the input, whatever the input is:
// - a terminal in canonical mode delivers one line per read by itself;
// - a terminal in non-canonical mode is read one byte at a time up to the line end, so
//   that lines typed ahead stay in the terminal for the next records;
// - from anything else (pipe, socket, file) a read that stopped inside a line is followed
//   by more, up to a line end, a full buffer or the end of the input, so that a line
//   delivered in pieces never becomes two records.
// A chunk shorter than the buffer that does not end with LF thus ends the input.
int32_t read_text_chunk(Unit& u, int32_t from, int32_t size) {
  uint8_t* r = u.record;
  int32_t n = from;
  if (file_is_terminal(u.handle)) {
    if (file_delivers_lines(u.handle)) {
      const int32_t got = raw_read(u.handle, r + from, size - from);
      return got < 0 ? got : from + got;
    }
    while (n < size) {
      const int32_t got = raw_read(u.handle, r + n, 1);
      if (got <= 0) return n > 0 ? n : got;
      if (r[n++] == LF) break;
    }
    return n;
  }
  while (n < size && (n == 0 || r[n - 1] != LF)) {
    const int32_t got = raw_read(u.handle, r + n, size - n);
    if (got < 0 && n == from) return got;
    if (got <= 0) break;
    n += got;
  }
  return n;
}

// A chunk that fills the buffer and ends in Ctrl-Z, or Ctrl-Z and CR, may have been cut
// inside a Ctrl-Z line: those bytes leave the chunk and wait in the record state to
// start the next one.
void carry_partial_mark(Unit& u) {
  const uint8_t* r = u.record;
  const int32_t n = u.last + 1;
  int32_t k = 0;
  if (n >= 1 && r[n - 1] == CTRL_Z) {
    k = 1;
  } else if (n >= 2 && r[n - 2] == CTRL_Z && r[n - 1] == CR) {
    k = 2;
  }
  if (k == 0 || k == n) return;
  std::memcpy(rs.carry, r + n - k, static_cast<size_t>(k));
  rs.carry_count = k;
  rs.carry_unit = &u;
  u.last -= k;
}

// Puts the bytes carried for u at the start of its record; answers how many.
int32_t take_carried_bytes(Unit& u) {
  if (rs.carry_unit != &u) return 0;
  const int32_t k = rs.carry_count;
  std::memcpy(u.record, rs.carry, static_cast<size_t>(k));
  rs.carry_unit = nullptr;
  rs.carry_count = 0;
  return k;
}

// Index of the first Ctrl-Z followed by a line end (CR LF, or LF alone as a terminal
// sends it) among the n bytes at r, else -1.
int32_t end_of_file_mark(const uint8_t* r, int32_t n) {
  const uint8_t* end = r + n;
  for (const uint8_t* p = r; p < end; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, CTRL_Z, static_cast<size_t>(end - p)));
    if (p == nullptr) return -1;
    if ((end - p > 1 && p[1] == LF) || (end - p > 2 && p[1] == CR && p[2] == LF)) {
      return static_cast<int32_t>(p - r);
    }
  }
  return -1;
}

// A line ending in Ctrl-Z among record[from..last] is the console end of file. The lines
// before it are delivered first (redirected input brings several lines in one read);
// the refill after them is the end of file, and what follows the Ctrl-Z line is kept for
// reads after it. Whatever stands before the Ctrl-Z on its line is lost.
void look_for_end_of_file(Unit& u, int32_t from) {
  int32_t mark = end_of_file_mark(u.record + from, u.last + 1 - from);
  if (mark < 0) return;
  mark += from;
  int32_t line_start = mark;
  while (line_start > from && u.record[line_start - 1] != LF) --line_start;
  rs.held_end_of_file = &u;
  rs.held_rest = mark + (u.record[mark + 1] == LF ? 2 : 3);
  rs.held_last = u.last;
  u.last = line_start - 1;
}

[[noreturn]] void deliver_end_of_file(Unit& u) {
  rs.held_end_of_file = nullptr;
  u.pos = rs.held_rest;
  u.last = rs.held_last;
  look_for_end_of_file(u, u.pos);
  raise_end_of_file(u);
}

// Drops the rest of an overlong line typed at a terminal, so that it does not arrive as
// the next record: reads up to its line end, the end of the input or DRAIN_LIMIT bytes.
// A device that is not a terminal (one that may never send a line end, as /dev/zero) is
// not read again.
void drain_typed_line(Unit& u) {
  if (!file_is_terminal(u.handle)) return;
  for (int32_t drained = 0; drained < DRAIN_LIMIT;) {
    const int32_t n = read_text_chunk(u, 0, u.record_capacity);
    if (n <= 0 || has_line_end(u.record, n)) return;
    drained += n;
  }
}

// A console line holds at most the buffer less its CR LF (130 characters): a chunk that
// fills the buffer without ending in CR LF is a longer line. A terminal ends its lines
// with LF alone, so 131 typed characters and their LF fill the buffer and are too long.
bool line_too_long(const Unit& u, int32_t n, int32_t size) {
  return n == size && !(n >= 2 && u.record[n - 2] == CR && u.record[n - 1] == LF);
}

// Console checks of a freshly read chunk: overlong typed line, Ctrl-Z end of file.
void check_console_chunk(Unit& u, int32_t n, int32_t size) {
  if (file_is_device(0) && line_too_long(u, n, size)) {
    if (u.record[n - 1] != LF) drain_typed_line(u);
    u.pos = 0;
    u.last = -1;
    raise(53);
  }
  if (n == size) carry_partial_mark(u);
  look_for_end_of_file(u, 0);
  if (rs.held_end_of_file == &u && u.last < u.pos) deliver_end_of_file(u);
}

// Takes bytes up to and including the next LF.
void skip_past_line_end() {
  while (next_char() != LF) {
  }
}

void end_internal_input() {
  Unit& u = current();
  input_tab_adjust(u);
  if (!next_internal_element(u)) u.pos = u.last + 1;
  start_input_columns();
}

void end_terminal_input() {
  Unit& u = current();
  if (advancing(u)) {
    if (file_is_device(0)) {
      if (u.pos == 0 && u.last < 0) fill_record();  // this READ took nothing: drop a line
      u.last = -1;
      u.pos = 0;
    } else {
      skip_past_line_end();
    }
  }
  u.line_ended = 0;
  u.flags &= ~UNIT_OUTPUT_MODE;
  start_input_columns();
}

void end_direct_input() {
  Unit& u = current();
  input_tab_adjust(u);
  if (advancing(u)) {
    // A record without LF ends with its recl bytes.
    while (u.pos <= u.last || rs.direct_left > 0) {
      if (next_char() == LF) break;
    }
  }
  ++u.recno;
  start_input_columns();
}

void end_sequential_input() {
  Unit& u = current();
  input_tab_adjust(u);
  if (advancing(u) && !dollar_ended(u)) skip_past_line_end();
  start_input_columns();
}

void end_nothing() {}

// ---- Output ----

// A breach of the record length is a record overflow.
void check_record_length(const Unit& u, int32_t f) {
  if (!record_length_allows(u, f)) raise(CODE_RECORD_OVERFLOW);
}

// Room left in the buffer; a full buffer is written out first (a nonadvancing transfer
// too, or it could never go on).
int32_t room_for_output(Unit& u) {
  int32_t room = usable_last(u) - u.pos + 1;
  if (room > 0) return room;
  write_record(u.pos, u.record);
  room = usable_last(u) - u.pos + 1;
  if (room <= 0) raise(90);  // a buffer without usable length
  return room;
}

// Left of the buffer's start lie bytes already written to the file: the overlapping
// blanks and characters are written there straight, and the file position comes back.
// On the console and in an internal record they cannot be placed and are dropped.
void write_before_buffer(Unit& u, int32_t& blanks, int32_t& count, const char*& text) {
  const int32_t back = -u.pos;
  const int32_t overlap_blanks = std::min(blanks, back);
  const int32_t overlap_text = std::min(count, back - overlap_blanks);
  const int32_t straight = overlap_blanks + overlap_text;
  if (u.kind != KIND_TERMINAL && u.kind != KIND_INTERNAL) settle_file_block(u);
  if (u.kind != KIND_TERMINAL && u.kind != KIND_INTERNAL &&
      file_seek(u.handle, -back, SEEK_FROM_CURRENT) >= 0) {
    for (int32_t left = overlap_blanks; left > 0; left -= BLANK_PIECE) {
      write_checked(u.handle, BLANKS, std::min(left, BLANK_PIECE));
    }
    write_checked(u.handle, text, overlap_text);
    file_seek(u.handle, back - straight, SEEK_FROM_CURRENT);
  }
  blanks -= overlap_blanks;
  count -= overlap_text;
  text += overlap_text;
  u.pos += straight;
  u.col_mark += static_cast<uint32_t>(straight);
}

void end_internal_output() {
  Unit& u = current();
  tab_adjust(u);
  const int32_t from = std::max(u.pos, 0);
  const int32_t end = usable_last(u);
  if (from <= end) std::memset(u.record + from, ' ', static_cast<size_t>(end - from + 1));
  if (!next_internal_element(u)) {
    u.pos = 0;
    u.last = -1;  // no element left: further output raises 89
  }
}

// Writes a piece of a console record (below, beside the console's carriage control).
void write_console_record(Unit& u, int32_t count, const uint8_t* bytes, bool record_end);

// An empty record is one blank (eaten as carriage control); the pieces of a long record
// that put_chars wrote already are not written again.
void end_terminal_output() {
  Unit& u = current();
  int32_t n = rs.record_column;
  if (n == 0) {
    rs.pending_blanks = 1;
    put_chars(0, nullptr);
    n = 1;
  }
  if (u.record_capacity > 0) {
    while (n > u.record_capacity) n -= u.record_capacity;
  }
  write_console_record(u, std::clamp(n, 0, std::max(u.record_capacity, 0)), u.record, true);
  u.flags |= UNIT_OUTPUT_MODE;
  u.flags &= ~UNIT_CONTINUED;
  rs.record_column = 0;
}

// A direct record is padded with blanks and ends with CR LF within recl bytes.
void end_direct_output() {
  Unit& u = current();
  rs.pending_blanks = std::max(u.recl - rs.record_column - 2, 0);
  tab_adjust(u);
  if (advancing(u)) put(2, "\r\n");
  write_record(u.pos, u.record);
  ++u.recno;
}

void end_sequential_output() {
  Unit& u = current();
  tab_adjust(u);
  if (dollar_ended(u)) return;
  if (advancing(u) || (u.xflags & X_REVERSION_EOL)) {
    if (char* const end = claim_output(2)) {
      std::memcpy(end, "\r\n", 2);
    } else {
      put(2, "\r\n");
    }
  }
}

// Copies count bytes (count >= 0): the short texts of most puts (literals, line ends,
// edited fields) without a library call.
[[gnu::always_inline]] inline void copy_few(uint8_t* to, const char* from, int32_t count) {
  if (count >= 8 && count <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4 && count < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else if (count > 0 && count < 4) {
    to[0] = static_cast<uint8_t>(from[0]);
    to[count / 2] = static_cast<uint8_t>(from[count / 2]);
    to[count - 1] = static_cast<uint8_t>(from[count - 1]);
  } else if (count > 16) {
    std::memcpy(to, from, static_cast<size_t>(count));
  }
}

// The line end that carriage control c puts in front of a console record.
struct LineEnd {
  const char* text;
  int32_t length;
};

LineEnd line_end_for(char c) {
  switch (c) {
    case '+': return {"\r", 1};
    case '0': return {"\r\n\r\n", 4};
    case '1': return {"\r\n\f\r \r", 6};
    default: return {"\r\n", 2};
  }
}

// Console carriage control of the first piece of a record: sets due to the line end that
// is due in front of it (length 0 when none) and answers how many leading bytes are not
// shown.
int32_t console_carriage_control(Unit& u, int32_t count, const uint8_t* bytes, LineEnd& due) {
  due = LineEnd{"", 0};
  if (u.xflags & X_LIST_CC) {
    if (u.flags & UNIT_OUTPUT_MODE) due = line_end_for(' ');
    return 0;
  }
  if (namelist_transfer()) return 0;
  const char c = count > 0 ? static_cast<char>(bytes[0]) : ' ';
  if ((u.flags & UNIT_OUTPUT_MODE) && u.line_ended == 0) {
    due = line_end_for(c);
  } else if (c == '+' || c == '1') {
    due = line_end_for(c);
  } else if (c == '0') {
    due = line_end_for(' ');
  }
  return count > 0 ? 1 : 0;
}

// The longest console piece that goes out together with its line end in one write.
constexpr int32_t JOINED_PIECE_MAX = 256;

// Writes the piece of a console record that write_console_record did not gather, with
// the line end due in front of it (none when its length is 0).
[[gnu::noinline]] void write_console_piece(Unit& u, int32_t count, const uint8_t* bytes,
                                           const LineEnd& due) {
  if (due.length > 0 && u.handle != 0 && count <= JOINED_PIECE_MAX) {
    // The line end goes to standard output; when the record goes there too, both go out
    // in one write.
    char joined[JOINED_PIECE_MAX + 8];
    copy_few(reinterpret_cast<uint8_t*>(joined), due.text, due.length);
    if (count > 0) std::memcpy(joined + due.length, bytes, static_cast<size_t>(count));
    u.pos = 0;
    u.flags &= ~UNIT_DIRTY;
    write_unit_bytes(u, u.handle, joined, due.length + count);
  } else {
    if (due.length > 0) write_line_end_text(u, due.text, due.length);
    u.pos = 0;
    u.flags &= ~UNIT_DIRTY;
    write_unit_bytes(u, u.handle, bytes, count);
  }
}

// Writes a piece of a console record (count bytes, the start of the record buffer): the
// first piece after its carriage control, with the line end that is due in front of it.
// Where standard output gathers the console's records, the piece and its line end are
// copied straight into the gathered block; record_end says that the piece ends the record.
void write_console_record(Unit& u, int32_t count, const uint8_t* bytes, bool record_end) {
  LineEnd due{"", 0};
  if (!(u.flags & UNIT_CONTINUED)) {
    const int32_t hidden = console_carriage_control(u, count, bytes, due);
    bytes += hidden;
    count -= hidden;
    u.flags |= UNIT_CONTINUED;
  }
  // A WRITE that asks for its status writes its records at once (write_unit_bytes).
  const bool status_asked = exec_state.err_branch && exec_state.writing;
  if (status_asked || u.handle != CONSOLE_OUTPUT_HANDLE ||
      !gathered_append(u.handle, due.text, due.length, bytes, count, record_end)) {
    write_console_piece(u, count, bytes, due);
    if (record_end) gathered_record_end();
  } else {
    u.pos = 0;
    u.flags &= ~UNIT_DIRTY;
  }
  u.file_offset += count;
}

}  // namespace

void settle_failed_output(Unit& u) {
  if (u.pos >= 0) return;
  tab_adjust(u);
  rs.positioned = 0;
  u.pos = std::clamp(u.pos, 0, usable_last(u) + 1);
}

// ---- Input interface ----

int fill_record() {
  Unit& u = current();
  int32_t size = u.record_capacity;
  switch (u.kind) {
    case KIND_INTERNAL: return internal_refill(u);
    case KIND_FORMATTED_DIRECT:
      if (rs.direct_left == 0) return ' ';  // past the end of a direct record: blanks
      size = take_direct(u);
      break;
    case KIND_BINARY_DIRECT:
      if (rs.direct_left == 0) {
        rs.direct_left = u.recl;
        ++u.recno;
      }
      size = take_direct(u);
      break;
    case KIND_UNFORMATTED_DIRECT: size = take_direct(u); break;
    default: break;
  }
  if (rs.held_end_of_file == &u) deliver_end_of_file(u);
  if (rs.column_unit == &u) rs.input_base += int64_t{u.last} + 1;  // the buffer's bytes
  if (rs.line_end_added == &u) rs.line_end_added = nullptr;
  const bool line_open = rs.line_open == &u;
  if (line_open) rs.line_open = nullptr;

  int32_t n;
  if (u.kind == KIND_TERMINAL || u.kind == KIND_FORMATTED_SEQUENTIAL) {
    // Console output held back goes out before the program waits for input.
    if (u.kind == KIND_TERMINAL) settle_console_output();
    const int32_t carried = take_carried_bytes(u);
    n = read_text_chunk(u, carried, size);
    if (n > carried) u.file_offset += n - carried;
  } else {
    n = raw_read(u.handle, u.record, size);
    if (n > 0) u.file_offset += n;
  }
  u.pos = 0;
  u.last = std::max(n, 0) - 1;
  if (n == 0 && line_open) {
    // A final line without a line end that filled the buffer exactly still ends its
    // record: the line end comes now, the end of file with the next refill.
    u.record[0] = LF;
    u.last = 0;
    rs.line_end_added = &u;
    u.pos = 1;
    return LF;
  }
  if (n == 0) raise_end_of_file(u);
  if (n < 0) raise(72);
  // A final line without a line end still ends its record.
  if (n < size && u.record[n - 1] != LF && u.kind <= KIND_FORMATTED_SEQUENTIAL) {
    u.record[++u.last] = LF;
    rs.line_end_added = &u;
  }
  if (n == size && u.record[n - 1] != LF && u.kind <= KIND_FORMATTED_SEQUENTIAL) {
    rs.line_open = &u;
  }
  if (u.kind == KIND_TERMINAL) check_console_chunk(u, n, size);
  u.pos = 1;
  return u.record[0];
}

bool refill_keeping(int32_t from) {
  Unit& u = current();
  const int32_t kept = u.last + 1 - from;
  if (u.kind != KIND_FORMATTED_SEQUENTIAL || rs.line_open != &u || from <= 0 || kept <= 0) {
    return false;
  }
  std::memmove(u.record, u.record + from, static_cast<size_t>(kept));
  if (rs.column_unit == &u) rs.input_base += from;
  u.pos -= from;
  u.last = kept - 1;
  const int32_t size = u.record_capacity;
  const int32_t n = read_text_chunk(u, kept, size);
  // A failed read leaves the line open: the next refill meets the failure and reports it.
  if (n < kept) return true;
  u.file_offset += n - kept;
  rs.line_open = nullptr;
  u.last = n - 1;
  // As in fill_record: a final line without a line end still ends its record.
  if (n < size && u.record[n - 1] != LF) {
    u.record[++u.last] = LF;
    rs.line_end_added = &u;
  }
  if (n == size && u.record[n - 1] != LF) rs.line_open = &u;
  return true;
}

void start_input_columns() {
  rs.column_unit = exec_state.unit;
  rs.input_base = -int64_t{exec_state.unit->pos};
}

void move_input_to_column(int64_t c) {
  Unit& u = current();
  const int64_t index = c - rs.input_base;
  if (index >= 0 && index <= int64_t{u.last} + 1) {
    u.pos = static_cast<int32_t>(index);
  } else if (index < 0) {
    read_again_from(u, c, index);
  } else {
    // Beyond the buffer: bytes the record reached before, none of them a record end. An
    // input that answers without moving (past an internal or direct record) stops it.
    while (input_column() < c) {
      const int64_t before = input_column();
      next_char();
      if (input_column() == before) break;
    }
  }
}

RecordEnd input_record_end(int32_t kind) {
  switch (kind) {
    case KIND_INTERNAL: return end_internal_input;
    case KIND_TERMINAL: return end_terminal_input;
    case KIND_FORMATTED_DIRECT: return end_direct_input;
    case KIND_FORMATTED_SEQUENTIAL: return end_sequential_input;
    default: return end_nothing;
  }
}

// ---- Output interface ----

namespace {

// A put that does not go in at once: piece by piece, the buffer written out whenever it
// fills, each piece checked against the record length.
[[gnu::noinline]] void put_in_pieces(Unit& u, int32_t total, const char* text) {
  const bool check_length = sequential_file(u);
  while (total > 0) {
    const int32_t room = room_for_output(u);
    const bool blanks = rs.pending_blanks > 0;
    const int32_t f = std::min(room, blanks ? rs.pending_blanks : total);
    if (check_length) check_record_length(u, f);
    if (blanks) {
      std::memset(u.record + u.pos, ' ', static_cast<size_t>(f));
      rs.pending_blanks -= f;
    } else {
      std::memcpy(u.record + u.pos, text, static_cast<size_t>(f));
      text += f;
    }
    u.pos += f;
    total -= f;
    u.flags |= UNIT_DIRTY;
  }
}

}  // namespace

void put_chars(int32_t count, const char* text) {
  Unit& u = current();
  count = std::max(count, 0);
  const int32_t blanks = std::max(rs.pending_blanks, 0);
  const int32_t total = count + blanks;
  rs.record_column += total;
  // Most puts fit in the room left: blanks and text go in at once. The record length
  // allows the whole put exactly when it allows each piece of it.
  if (total > 0 && total <= usable_last(u) - u.pos + 1 &&
      (!sequential_file(u) || record_length_allows(u, total))) {
    uint8_t* const to = u.record + u.pos;
    if (blanks == 1) {
      *to = ' ';
    } else if (blanks > 1) {
      std::memset(to, ' ', static_cast<size_t>(blanks));
    }
    copy_few(to + blanks, text, count);
    rs.pending_blanks = 0;
    u.pos += total;
    u.flags |= UNIT_DIRTY;
    return;
  }
  rs.pending_blanks = blanks;
  put_in_pieces(u, total, text);
}

void put_chars_tabbed(int32_t count, const char* text) {
  Unit& u = current();
  count = std::max(count, 0);
  u.pos += rs.column_offset;
  u.col_mark += static_cast<uint32_t>(rs.column_offset);
  rs.column_offset = 0;
  int32_t blanks = std::max(rs.pending_blanks, 0);
  rs.pending_blanks = 0;
  if (u.pos < 0) write_before_buffer(u, blanks, count, text);
  u.pos = std::min(u.pos, usable_last(u) + 1);  // never beyond the buffer
  while (blanks + count > 0) {
    const int32_t room = room_for_output(u);
    int32_t f;
    if (blanks > 0) {
      f = std::min(room, blanks);
      std::memset(u.record + u.pos, ' ', static_cast<size_t>(f));
      blanks -= f;
    } else {
      f = std::min(room, count);
      std::memcpy(u.record + u.pos, text, static_cast<size_t>(f));
      text += f;
      count -= f;
    }
    u.pos += f;
    u.col_mark += static_cast<uint32_t>(f);
    u.flags |= UNIT_DIRTY;
  }
  rs.record_column = std::max(rs.record_column, static_cast<int32_t>(u.col_mark));
}

RecordEnd output_record_end(int32_t kind) {
  switch (kind) {
    case KIND_INTERNAL: return end_internal_output;
    case KIND_TERMINAL: return end_terminal_output;
    case KIND_FORMATTED_DIRECT: return end_direct_output;
    case KIND_FORMATTED_SEQUENTIAL: return end_sequential_output;
    default: return end_nothing;
  }
}

void write_record(int32_t count, const uint8_t* bytes) {
  Unit& u = current();
  count = std::clamp(count, 0, std::max(u.record_capacity, 0));
  switch (u.kind) {
    case KIND_INTERNAL: raise(89);
    case KIND_FORMATTED_DIRECT:
    case KIND_UNFORMATTED_DIRECT:
      if (u.last < 0) raise(90);
      [[fallthrough]];
    case KIND_BINARY_DIRECT:
      if (rs.direct_left == 0) {
        rs.direct_left = u.recl;
        ++u.recno;
      }
      u.last = std::min(u.record_capacity, rs.direct_left) - 1;
      rs.direct_left -= u.last + 1;
      break;
    case KIND_TERMINAL: return write_console_record(u, count, bytes, false);
    default: break;
  }
  u.pos = 0;
  u.flags &= ~UNIT_DIRTY;
  write_unit_bytes(u, u.handle, bytes, count);
  u.file_offset += count;
}

void write_line_end(Unit* unit, char c) {
  const LineEnd end = line_end_for(c);
  write_line_end_text(*unit, end.text, end.length);
  gathered_record_end();
}

int32_t write_error_code(int32_t os_error) {
  if (os_error == 0 || os_error == EPIPE) return 0;
  switch (library_errno(os_error)) {
    case HERR_DISK_FULL: return 68;
    case HERR_ACCESS: return 67;
    default: return 69;
  }
}

void check_console_output(StatementKind kind) {
  const int32_t failure = gathered_block.take_failure();
  if (failure != 0) report_console_failure(write_error_code(failure), failure, kind);
}

void settle_console_output() {
  write_out_gathered();
  check_console_output(StatementKind::Write);
}

void give_back_console_input() {
  const Unit* u = unit_table.unit[CONSOLE_SLOT];
  if (u == nullptr || unit_table.unit[SECOND_CONSOLE_SLOT] == nullptr || file_is_device(0)) {
    return;  // typed lines are not given back
  }
  const int32_t last = rs.held_end_of_file == u ? rs.held_last : u->last;
  int64_t unread = std::max(last + 1 - u->pos, 0);
  if (rs.line_end_added == u && unread > 0) --unread;  // that LF stands for no byte
  if (rs.carry_unit == u) unread += rs.carry_count;
  if (unread > 0) file_seek(0, -unread, SEEK_FROM_CURRENT);  // fails harmlessly on a pipe
}

void end_console_line(Unit* unit) {
  if (!(unit->flags & UNIT_OUTPUT_MODE) || unit->line_ended != 0) return;
  unit->line_ended = 1;
  unit->flags &= ~UNIT_OUTPUT_MODE;
  write_line_end(unit, ' ');
}

// The file is cut just after the current position, and the file position goes back to
// the byte that record[0] stands for, so that the buffer is written again from there.
void begin_writing() {
  Unit& u = current();
  // Bytes of the buffer that came from the file (an LF added after a final line without
  // line end is not among them).
  int32_t from_file = u.last + 1;
  if (rs.line_end_added == &u) {
    rs.line_end_added = nullptr;
    from_file = std::max(u.last, 0);
    u.pos = std::min(u.pos, from_file);
  }
  if (rs.line_open == &u) rs.line_open = nullptr;  // what follows is written, not read
  const int32_t start = (u.flags & UNIT_OUTPUT_MODE) ? 0 : from_file;
  u.flags |= UNIT_OUTPUT_MODE;
  if (file_set_size(u.handle, u.file_offset - start + u.pos) == -1) check_write_failure();
  if (u.file_offset != 0) u.file_offset = file_seek(u.handle, -u.pos, SEEK_FROM_END);
}

void end_writing() {
  Unit& u = current();
  const int32_t pos = u.pos;
  settle_file_block(u);
  if (u.flags & UNIT_DIRTY) {
    write_record(u.pos, u.record);
    if (file_flush(u.handle) != 0) check_write_failure();  // this statement's own buffer
  }
  if (exec_state.kind != StatementKind::Rewind) {
    u.pos = pos;
    u.last = pos - 1;  // the next next_char reads a new chunk
  }
  u.flags &= ~UNIT_OUTPUT_MODE;
}

void position_direct(int32_t n) {
  Unit& u = current();
  rs.direct_left = u.recl;
  if (exec_state.writing) {
    u.last = std::min(u.record_capacity, u.recl) - 1;
    rs.direct_left -= u.last + 1;
  }
  if (n == NO_UNIT_NUMBER) return;
  if (n <= 0) raise(37);
  const int64_t offset = static_cast<int64_t>(n - 1) * u.recl;
  u.recno = n;
  if (offset != u.file_offset) u.file_offset = file_seek(u.handle, offset, SEEK_FROM_START);
}

}  // namespace rtlib
